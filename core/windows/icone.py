#!/usr/bin/env python3
"""Packs PNG images into one Windows icon file (.ico with PNG entries, Windows Vista and later).

    icone.py sortie.ico image16.png image32.png ... image256.png
"""
import struct
import sys


def taille_png(donnees: bytes) -> tuple[int, int]:
    if donnees[:8] != b"\x89PNG\r\n\x1a\n" or donnees[12:16] != b"IHDR":
        raise SystemExit("image PNG attendue")
    return struct.unpack(">II", donnees[16:24])


def main() -> None:
    sortie, *entrees = sys.argv[1:]
    images = [open(chemin, "rb").read() for chemin in entrees]
    entete = struct.pack("<HHH", 0, 1, len(images))
    position = 6 + 16 * len(images)
    repertoire = b""
    for image in images:
        largeur, hauteur = taille_png(image)
        if largeur > 256 or hauteur > 256:
            raise SystemExit("une icône mesure au plus 256 pixels")
        # 256 is written 0 in the directory.
        repertoire += struct.pack("<BBBBHHII", largeur % 256, hauteur % 256, 0, 0, 1, 32, len(image), position)
        position += len(image)
    with open(sortie, "wb") as fichier:
        fichier.write(entete + repertoire + b"".join(images))


if __name__ == "__main__":
    main()
