import type { CommandesNatives } from './commandes-natives';

/** Outcome of writing a file, as every screen reports it on its message line. */
export interface ResultatEnregistrement {
  ok: boolean;
  chemin: string;
  message: string;
}

export interface DemandeEnregistrement {
  nomFichier: string;
  typeMime: string;
  contenuBase64: string;
  ouvrirApres: boolean;
}

/** Standard Base64 of the text's UTF-8 bytes. */
export function texteEnBase64(texte: string): string {
  return octetsEnBase64(new TextEncoder().encode(texte));
}

export function octetsEnBase64(octets: Uint8Array): string {
  let binaire = '';
  const tranche = 0x8000;
  for (let i = 0; i < octets.length; i += tranche) {
    binaire += String.fromCharCode(...octets.subarray(i, i + tranche));
  }
  return btoa(binaire);
}

export function base64EnOctets(base64: string): Uint8Array {
  const binaire = atob(base64.replace(/\s+/g, ''));
  const octets = new Uint8Array(binaire.length);
  for (let i = 0; i < binaire.length; i++) octets[i] = binaire.charCodeAt(i);
  return octets;
}

const texteErreur = (erreur: unknown): string => (erreur instanceof Error ? erreur.message : String(erreur));

/** Offers the bytes as a browser download; the object link is released 1.5 s later. */
function telecharger(demande: DemandeEnregistrement): ResultatEnregistrement {
  try {
    const octets = base64EnOctets(demande.contenuBase64);
    const url = URL.createObjectURL(new Blob([octets as BlobPart], { type: demande.typeMime }));
    const lien = document.createElement('a');
    lien.href = url;
    lien.download = demande.nomFichier;
    lien.style.display = 'none';
    document.body.appendChild(lien);
    lien.click();
    lien.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1500);
    return { ok: true, chemin: demande.nomFichier, message: `Fichier « ${demande.nomFichier} » téléchargé.` };
  } catch (erreur) {
    return { ok: false, chemin: '', message: `Échec du téléchargement : ${texteErreur(erreur)}` };
  }
}

/**
 * The one operation through which every file leaves the program: the native command on the main
 * device (into Documents/<dossierApp>, see `nomDossierApplication` of the catalogue), a download
 * in a browser.
 */
export async function enregistrerFichier(
  commandes: CommandesNatives,
  noyauPresent: boolean,
  dossierApp: string,
  demande: DemandeEnregistrement,
): Promise<ResultatEnregistrement> {
  if (!noyauPresent) return telecharger(demande);
  try {
    const r = await commandes.enregistrerFichierLocal({
      dossierApp,
      nomFichier: demande.nomFichier,
      contenuBase64: demande.contenuBase64,
      ouvrirApres: demande.ouvrirApres,
    });
    if (!r.ok) return { ok: false, chemin: '', message: `Échec d'enregistrement Windows : ${r.message}` };
    return { ok: true, chemin: r.valeur, message: `Fichier enregistré dans : ${r.valeur}` };
  } catch (erreur) {
    return { ok: false, chemin: '', message: `Échec d'enregistrement Windows : ${texteErreur(erreur)}` };
  }
}
