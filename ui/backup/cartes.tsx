// The controls that reach backups, packets and conflicts from the workspace: the backup buttons
// of the settings screen, the packet card, and the conflict dialog mounted by the root.

import { useEffect, useRef } from 'preact/hooks';

import type { DepotEnregistrements } from '../records/depot';
import { nouvelUuid } from '../records/identifiants';
import type { Structure } from '../organisation/structure';
import { chiffrementDisponible, MESSAGE_CHIFFREMENT_INDISPONIBLE } from './chiffrement';
import { DialogueConflit } from '../partage/dialogue-conflit';
import { DialogueSauvegarde } from './dialogue-sauvegarde';
import type { ControleDonnees } from './use-donnees-sauvegarde';
import { MESSAGE_PAQUET_INVALIDE, TYPE_PAQUET } from '../partage/paquet';
import { exporterSauvegarde, restaurerSauvegarde } from './operations';
import { exporterPaquet, importerPaquet, resoudreConflit } from '../partage/operations-paquet';

interface ProprietesCommunes {
  controle: ControleDonnees;
  depot: DepotEnregistrements;
  utilisateur: string;
  afficher(texte: string): void;
  /** Records changed: the dashboard counts are refreshed. */
  onDonneesModifiees(): void;
}

/** Chosen file as text; the chooser is emptied at once, so the same file can be chosen again. */
async function lireChoix(champ: HTMLInputElement): Promise<string | undefined> {
  const fichier = champ.files?.[0];
  champ.value = '';
  return fichier?.text();
}

/** "Exporter sauvegarde AES-256-GCM" and "Restaurer sauvegarde", with their dialog. */
export function BoutonsSauvegarde(props: ProprietesCommunes & { structure: Structure; onStructure(s: Structure): void }) {
  const { controle } = props;
  const choix = useRef<HTMLInputElement>(null);

  if (!chiffrementDisponible()) {
    return (
      <p class="tavrin-param-note" data-testid="sauvegarde-indisponible">
        {MESSAGE_CHIFFREMENT_INDISPONIBLE}
      </p>
    );
  }

  async function executer(phrase: string, progression: (pourcent: number) => void): Promise<string | null> {
    const etat = controle.dialogue;
    if (!etat) return null;
    const issue =
      etat.mode === 'export'
        ? await exporterSauvegarde({ depot: props.depot, structure: props.structure, phrase, maintenant: controle.maintenant, enregistrer: controle.enregistrer, progression })
        : await restaurerSauvegarde({ depot: props.depot, texte: etat.texte, phrase, utilisateur: props.utilisateur, progression });
    if (!issue.fermer) return issue.erreur;
    if (issue.structure) props.onStructure(issue.structure);
    if (etat.mode === 'restauration') props.onDonneesModifiees();
    controle.fermerDialogue();
    props.afficher(issue.message);
    return null;
  }

  return (
    <div class="tavrin-acces-actions">
      <button type="button" class="tavrin-bouton" data-testid="btn-exporter-sauvegarde" onClick={controle.ouvrirExport}>
        Exporter sauvegarde AES-256-GCM
      </button>
      <button type="button" class="tavrin-bouton" data-testid="btn-restaurer-sauvegarde" onClick={() => choix.current?.click()}>
        Restaurer sauvegarde
      </button>
      <input
        ref={choix}
        class="tavrin-param-fichier"
        type="file"
        accept="application/json,.json"
        data-testid="fichier-sauvegarde"
        tabIndex={-1}
        aria-hidden="true"
        onChange={(e) =>
          void lireChoix(e.currentTarget as HTMLInputElement).then(
            (texte) => texte !== undefined && controle.ouvrirRestauration(texte),
            () => props.afficher('Phrase secrète incorrecte ou fichier de sauvegarde invalide.'),
          )
        }
      />
      {controle.dialogue && <DialogueSauvegarde key={controle.dialogue.mode} etat={controle.dialogue} onAnnuler={controle.fermerDialogue} executer={executer} />}
    </div>
  );
}

/** The packet buttons; also shows the outcome of conflict resolutions on the screen's message line. */
export function CarteSynchronisation(props: ProprietesCommunes) {
  const { controle, afficher } = props;
  const choix = useRef<HTMLInputElement>(null);
  const occupe = useRef(false);

  const annonce = controle.annonce;
  useEffect(() => {
    if (annonce) afficher(annonce.texte);
    // Only a new announcement is shown, not an old one when the screen opens again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [annonce?.n]);

  async function exporter() {
    if (occupe.current) return;
    occupe.current = true;
    try {
      afficher(await exporterPaquet({ depot: props.depot, maintenant: controle.maintenant, enregistrer: controle.enregistrer }));
    } finally {
      occupe.current = false;
    }
  }

  async function importer(champ: HTMLInputElement) {
    let texte: string | undefined;
    try {
      texte = await lireChoix(champ);
    } catch {
      afficher(MESSAGE_PAQUET_INVALIDE);
      return;
    }
    if (texte === undefined || occupe.current) return;
    occupe.current = true;
    try {
      const r = await importerPaquet({ depot: props.depot, texte, utilisateur: props.utilisateur });
      props.onDonneesModifiees();
      controle.ajouterConflits(r.conflits);
      afficher(r.message);
    } finally {
      occupe.current = false;
    }
  }

  return (
    <section class="tavrin-param-section" id="param-synchronisation" data-testid="param-synchronisation">
      <h2>Synchronisation</h2>
      <div class="tavrin-acces-actions">
        <button type="button" class="tavrin-bouton" data-testid="btn-exporter-paquet" onClick={() => void exporter()}>
          Exporter paquet sync (.json)
        </button>
        <button type="button" class="tavrin-bouton" data-testid="btn-importer-paquet" onClick={() => choix.current?.click()}>
          Importer paquet sync (.json)
        </button>
        <input
          ref={choix}
          class="tavrin-param-fichier"
          type="file"
          accept={TYPE_PAQUET}
          data-testid="fichier-paquet"
          tabIndex={-1}
          aria-hidden="true"
          onChange={(e) => void importer(e.currentTarget as HTMLInputElement)}
        />
      </div>
    </section>
  );
}

/** The conflict dialog of the main device: resolutions are written into the local store. */
export function ConflitsEnAttente(props: Omit<ProprietesCommunes, 'afficher'>) {
  const { controle } = props;
  if (controle.conflits.length === 0) return null;
  return (
    <DialogueConflit
      conflits={controle.conflits}
      onReporter={controle.reporterConflits}
      resoudre={async (conflit, choix) => {
        const r = await resoudreConflit({ depot: props.depot, conflit, choix, utilisateur: props.utilisateur, maintenant: controle.maintenant, nouvelId: () => nouvelUuid() });
        if (!r.ok) return r.message;
        controle.retirerConflit(conflit);
        props.onDonneesModifiees();
        controle.annoncer(r.valeur);
        return null;
      }}
    />
  );
}
