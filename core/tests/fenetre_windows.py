#!/usr/bin/env python3
"""The Windows program and its installer under Wine, seen from outside, in one run.

Wine has no WebView2 runtime: movara.exe must say so (the French message, on standard error;
the message box is skipped with MOVARA_SANS_DIALOGUE) and end with its own exit code, never
hang. The installer then installs silently per user, the installed program behaves the same,
and the uninstaller removes the program, its shortcuts and its registration, keeping the
user's data.

    fenetre_windows.py <emulator> <movara.exe> <installer.exe> <movara.exe as shipped> <wine prefix>
"""
import os
import pathlib
import shutil
import subprocess
import sys
import time

MESSAGE = ("Le composant d'affichage WebView2 de Windows est absent ou trop ancien : "
           "installez le « Runtime WebView2 » puis relancez TAVRIN Movara.")
CODE_COMPOSANT_ABSENT = 102
DELAI = 120  # seconds for one Windows process, Wine's start included
CLE = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\com.tavrin.movara]"


def lancer(emulateur: str, programme: pathlib.Path, *arguments: str) -> subprocess.CompletedProcess:
    environnement = dict(os.environ, MOVARA_SANS_DIALOGUE="1")
    debut = time.monotonic()
    try:
        return subprocess.run([emulateur, str(programme), *arguments], capture_output=True, timeout=DELAI,
                          env=environnement)
    finally:
        print(f"{programme.name} {' '.join(arguments)}: {time.monotonic() - debut:.1f} s")


def attendre_wine(prefixe: pathlib.Path) -> None:
    """Waits until every process of the prefix has ended and the registry is written."""
    serveur = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
    debut = time.monotonic()
    subprocess.run([serveur, "-w"], timeout=DELAI, env=dict(os.environ, WINEPREFIX=str(prefixe)), check=True)
    print(f"wineserver -w: {time.monotonic() - debut:.1f} s")


def verifier_sans_runtime(emulateur: str, programme: pathlib.Path) -> None:
    resultat = lancer(emulateur, programme)
    erreur = resultat.stderr.decode("utf-8", errors="replace")
    assert resultat.returncode == CODE_COMPOSANT_ABSENT, (programme, resultat.returncode, erreur)
    assert MESSAGE + "\n" in erreur.replace("\r\n", "\n"), erreur


def main() -> int:
    emulateur, programme, installateur = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    livre, prefixe = pathlib.Path(sys.argv[4]), pathlib.Path(sys.argv[5]).resolve()
    try:
        verifier_sans_runtime(emulateur, programme)
        utilisateurs = [d for d in (prefixe / "drive_c" / "users").iterdir() if d.name != "Public"]
        assert len(utilisateurs) == 1, utilisateurs
        profil = utilisateurs[0]
        dossier = profil / "AppData" / "Local" / "Programs" / "TAVRIN Movara"
        raccourcis = [profil / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs"
                      / "TAVRIN Movara.lnk", profil / "Desktop" / "TAVRIN Movara.lnk"]
        donnees = profil / "AppData" / "Local" / "TAVRIN" / "com.tavrin.movara" / "webview" / "reste.txt"
        fichiers = [dossier / nom for nom in ("movara.exe", "WebView2Loader.dll", "desinstaller.exe")]

        installation = lancer(emulateur, installateur, "/S")
        assert installation.returncode == 0, installation
        attendre_wine(prefixe)
        for chemin in fichiers + raccourcis:
            assert chemin.is_file(), f"absent after install: {chemin}"
        assert (dossier / "movara.exe").read_bytes() == livre.read_bytes()
        assert CLE in (prefixe / "user.reg").read_text(errors="replace"), "uninstall entry missing"

        # The installed program, started from its folder, finds its loader and says the same.
        verifier_sans_runtime(emulateur, dossier / "movara.exe")

        # The user's data must survive the uninstall.
        donnees.parent.mkdir(parents=True, exist_ok=True)
        donnees.write_text("données de l'utilisateur", encoding="utf-8")
        desinstallation = lancer(emulateur, dossier / "desinstaller.exe", "/S")
        assert desinstallation.returncode == 0, desinstallation
        attendre_wine(prefixe)  # the uninstaller runs on from a copy of itself
        for chemin in fichiers + raccourcis:
            assert not chemin.exists(), f"left after uninstall: {chemin}"
        assert not dossier.exists(), sorted(dossier.iterdir())
        assert CLE not in (prefixe / "user.reg").read_text(errors="replace"), "uninstall entry left"
        assert donnees.read_text(encoding="utf-8") == "données de l'utilisateur"
    except subprocess.TimeoutExpired as depassement:
        subprocess.run([shutil.which("wineserver") or "/usr/lib/wine/wineserver", "-k"],
                       env=dict(os.environ, WINEPREFIX=str(prefixe)), timeout=60)
        raise AssertionError(f"no answer within {DELAI} s: {depassement.cmd}") from depassement
    print("fenêtre Windows : sans runtime, installation, désinstallation OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
