#!/usr/bin/env python3
"""The Windows command harness (movara-commandes.exe) under Wine, seen from outside.

A host HTTP client (Python's urllib, not the program's own sockets) talks to the LAN server the
.exe runs, and a saved file is looked for in the Wine prefix's real Documents folder (the
known-folder API of the program, not the environment).

    harnais_windows.py <emulator> <movara-commandes.exe> <wine prefix>
"""
import json
import pathlib
import subprocess
import sys
import urllib.request


def main() -> int:
    emulateur, programme, prefixe = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    processus = subprocess.Popen([emulateur, programme], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 text=True, encoding="utf-8")

    def commande(nom: str, arguments: dict) -> dict:
        processus.stdin.write(json.dumps({"commande": nom, "arguments": arguments}) + "\n")
        processus.stdin.flush()
        ligne = processus.stdout.readline()
        assert ligne, f"{nom}: no reply from the harness"
        return json.loads(ligne)

    try:
        snapshot = {"app_nom": "TAVRIN Movara", "identifiant_paquet": "com.tavrin.movara",
                    "structure": {"nomOrganisme": "Transports Kivu"}, "tables": {}}
        demarre = commande("demarrer_serveur_wifi", {"port": 0, "snapshotJson": json.dumps(snapshot)})
        assert demarre["ok"], demarre
        statut = json.loads(demarre["resultat"])
        assert statut["actif"] is True, statut
        base = f"http://127.0.0.1:{statut['port']}"

        with urllib.request.urlopen(base + "/api/wifi/info", timeout=20) as reponse:
            assert reponse.status == 200
            assert reponse.headers["Content-Type"].startswith("application/json"), reponse.headers
            info = json.loads(reponse.read())
        assert info.get("structure_nom") == "Transports Kivu", info
        with urllib.request.urlopen(base + "/", timeout=20) as reponse:
            page = reponse.read().decode("utf-8")
        assert '<meta name="tavrin-wifi-host" content="1" />' in page, page[:200]

        # A reserved device name and an accented folder, through the real known folders.
        enregistre = commande("enregistrer_fichier_local", {"dossierApp": "Élodie", "nomFichier": "aux.pdf",
                                                            "contenuBase64": "YWJj", "ouvrirApres": False})
        assert enregistre["ok"], enregistre
        chemin = enregistre["resultat"]
        assert chemin.endswith("\\Documents\\_lodie\\_aux.pdf"), chemin
        assert chemin[1:3] == ":\\", chemin
        sur_disque = prefixe.joinpath("drive_" + chemin[0].lower(), *pathlib.PureWindowsPath(chemin[3:]).parts)
        assert sur_disque.read_bytes() == b"abc", sur_disque

        assert commande("arreter_serveur_wifi", {})["ok"]
    finally:
        processus.stdin.close()
        code = processus.wait(timeout=60)
    assert code == 0, f"exit code {code}"
    print("harnais Windows : serveur, page, enregistrement OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
