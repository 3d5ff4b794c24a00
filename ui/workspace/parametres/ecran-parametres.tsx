import { useRef, useState } from 'preact/hooks';

import { BoutonsSauvegarde } from '../../backup/cartes';
import type { ControleDonnees } from '../../backup/use-donnees-sauvegarde';
import { droitsDuRole } from '../../access/droits';
import type { Compte } from '../../access/comptes';
import type { DepotEnregistrements } from '../../records/depot';
import { paysParCode } from '../../records/formats';
import { BlocOrientation } from '../../documents/ecrans/bloc-orientation';
import { ChoixPays } from './choix-pays';
import { ChampsIdentiteLegale } from './identite-legale';
import { CaseNumerotationContinue } from './numerotation';
import { causeDe } from '../../records/regles-depot';
import type { PreferencesAffichage } from '../cadre/affichage';
import { LIMITES_ESPACEMENT_LIBELLE, LIMITES_HAUTEUR_CHAMP } from '../cadre/affichage';
import { avecPays, enregistrerStructure, MESSAGE_STRUCTURE_ENREGISTREE, type Structure } from '../../organisation/structure';
import { imageProfilPreparee } from '../../documents/reduction-image';
import { MESSAGE_IMAGE_ILLISIBLE, verifierImage } from '../../organisation/image';
import {
  avecVisuel,
  LIGNES_VISUELS,
  MESSAGE_RETOUR_MANUSCRIT,
  MESSAGE_VISUEL_IMPORTE,
  retourAuManuscrit,
  TYPES_IMAGES_ACCEPTES,
  type LigneVisuel,
} from './visuels';

export interface ProprietesEcranParametres {
  depot: DepotEnregistrements;
  compte: Compte;
  /** Backup dialog and pending conflicts, held by the workspace. */
  donnees?: ControleDonnees;
  structure: Structure;
  onStructure: (s: Structure) => void;
  preferences: PreferencesAffichage;
  onPreferences: (p: PreferencesAffichage) => void;
  onReinitialiserPreferences: () => void;
  onMessage?: (texte: string) => void;
  onExemplesModifies?: () => void;
  /** After the profile is stored: the place where LAN sharing will push it to secondary devices. */
  onStructureEnregistree?: (s: Structure) => void;
  /** Phone layout (units shown in dp); read from the root element's class when not given. */
  telephone?: boolean;
  /** Reads a chosen file as a data URL; FileReader by default. */
  lireFichier?: (fichier: File) => Promise<string>;
}

/** A failed load or removal of the examples, in the store's words. */
export const messageEchecExemples = (charger: boolean, erreur: unknown) =>
  `${charger ? 'Les exemples n’ont pas pu être créés' : 'Les exemples n’ont pas pu être supprimés'} (${causeDe(erreur)}).`;

export const messageEchecEnregistrement = (erreur: unknown) =>
  `Le profil n'a pas pu être enregistré dans la base locale (${causeDe(erreur)}). Vos modifications restent affichées : réessayez.`;

function lireCommeDataUrl(fichier: File): Promise<string> {
  return new Promise((resoudre, rejeter) => {
    const lecteur = new FileReader();
    lecteur.onload = () => (typeof lecteur.result === 'string' ? resoudre(lecteur.result) : rejeter(new Error('illisible')));
    lecteur.onerror = () => rejeter(lecteur.error ?? new Error('illisible'));
    lecteur.readAsDataURL(fichier);
  });
}

const ONGLETS = [
  ['param-identite', 'Identité'],
  ['param-visuels', 'Visuels A4'],
  ['param-orientation', 'Orientation'],
  ['param-affichage', 'Affichage'],
] as const;

/** Settings screen: identity, images, document orientation, display, backups and examples. */
export function EcranParametres(props: ProprietesEcranParametres) {
  const { depot, compte, structure, onStructure, onMessage } = props;
  const [message, setMessage] = useState('');
  // Latest profile, also between an edit and the parent's next render (file reads are async).
  const courante = useRef(structure);
  courante.current = structure;

  if (!droitsDuRole(compte.role).peutGererParametres) {
    return (
      <section class="tavrin-param" data-testid="ecran-parametres">
        <p class="tavrin-param-refus">Les paramètres sont réservés au Propriétaire.</p>
      </section>
    );
  }

  function afficher(texte: string) {
    setMessage(texte);
    onMessage?.(texte);
  }

  function modifier(s: Structure) {
    courante.current = s;
    onStructure(s);
  }

  /** Save profile: the workspace takes it at once, then the store and the journal. */
  async function sauver(s: Structure, texte: string = MESSAGE_STRUCTURE_ENREGISTREE) {
    modifier(s);
    try {
      await enregistrerStructure(depot, s, compte.identifiant);
      afficher(texte);
      props.onStructureEnregistree?.(s);
    } catch (erreur) {
      afficher(messageEchecEnregistrement(erreur));
    }
  }

  return (
    <section class="tavrin-param" data-testid="ecran-parametres">
      <nav class="tavrin-param-onglets" aria-label="Sections des paramètres">
        {ONGLETS.map(([id, libelle]) => (
          <button key={id} type="button" data-testid={`onglet-${id}`} onClick={() => document.getElementById(id)?.scrollIntoView({ behavior: 'smooth', block: 'start' })}>
            {libelle}
          </button>
        ))}
      </nav>
      {message && (
        <div class="tavrin-param-message" data-testid="message-parametres" role="status">
          <span>{message}</span>
          <button type="button" class="tavrin-bouton" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}
      <FormulaireIdentite structure={structure} modifier={modifier} sauver={sauver} />
      <CaseNumerotationContinue structure={structure} sauver={sauver} />
      <SectionVisuels structure={structure} courante={courante} sauver={sauver} afficher={afficher} lireFichier={props.lireFichier ?? lireCommeDataUrl} />
      <section class="tavrin-param-section" id="param-orientation" data-testid="param-orientation">
        <BlocOrientation onMessage={afficher} />
      </section>
      <SectionAffichage {...props} afficher={afficher} />
    </section>
  );
}

function FormulaireIdentite({
  structure,
  modifier,
  sauver,
}: {
  structure: Structure;
  modifier: (s: Structure) => void;
  sauver: (s: Structure) => Promise<void>;
}) {
  const texte = (cle: 'nomOrganisme' | 'villeSignature' | 'signataireFonction' | 'signataireNom' | 'mentionsDroite') => ({
    value: structure[cle],
    onInput: (e: Event) => modifier({ ...structure, [cle]: (e.currentTarget as HTMLInputElement).value }),
  });
  return (
    <section class="tavrin-param-section" id="param-identite" data-testid="param-identite">
      <h2>Identité de votre entreprise et documents A4</h2>
      <form
        class="tavrin-param-grille"
        onSubmit={(e) => {
          e.preventDefault();
          void sauver(structure);
        }}
      >
        <label class="tavrin-acces-champ tavrin-param-large">
          <span>Entreprise *</span>
          <input data-testid="param-nom-org" type="text" {...texte('nomOrganisme')} />
        </label>
        <label class="tavrin-acces-champ">
          <span>Pays &amp; devise</span>
          <ChoixPays
            testId="param-pays"
            code={structure.paysCode}
            onChange={(code) => modifier(avecPays(structure, paysParCode(code)))}
          />
        </label>
        <label class="tavrin-acces-champ">
          <span>Ville signature</span>
          <input data-testid="param-ville" type="text" {...texte('villeSignature')} />
        </label>
        <label class="tavrin-acces-champ">
          <span>Fonction</span>
          <input data-testid="param-fonction" type="text" {...texte('signataireFonction')} />
        </label>
        <label class="tavrin-acces-champ">
          <span>Signataire</span>
          <input data-testid="param-signataire" type="text" {...texte('signataireNom')} />
        </label>
        <label class="tavrin-acces-champ">
          <span>WhatsApp de l'entreprise</span>
          <input
            data-testid="param-telephone-entreprise"
            type="tel"
            inputMode="tel"
            autoComplete="tel"
            placeholder={`${paysParCode(structure.paysCode).indicatif} 06 000 00 00`}
            value={structure.telephoneEntreprise ?? ''}
            onInput={(e) => {
              const { telephoneEntreprise: _ancien, ...reste } = structure;
              const valeur = (e.currentTarget as HTMLInputElement).value;
              modifier(valeur.trim() === '' ? reste : { ...reste, telephoneEntreprise: valeur });
            }}
          />
          <small>Lien « Contactez-nous » à la fin des récapitulatifs envoyés par WhatsApp (facultatif).</small>
        </label>
        <label class="tavrin-acces-champ tavrin-param-large">
          <span>Mentions en-tête A4</span>
          <textarea data-testid="param-mentions" rows={3} {...texte('mentionsDroite')} />
        </label>
        <ChampsIdentiteLegale structure={structure} modifier={modifier} />
        <div class="tavrin-acces-actions tavrin-param-large">
          <button type="submit" class="tavrin-bouton tavrin-principal tavrin-acces-bouton" data-testid="btn-sauver-structure">
            Enregistrer l'identité
          </button>
        </div>
      </form>
    </section>
  );
}

function SectionVisuels({
  structure,
  courante,
  sauver,
  afficher,
  lireFichier,
}: {
  structure: Structure;
  courante: { current: Structure };
  sauver: (s: Structure, texte?: string) => Promise<void>;
  afficher: (texte: string) => void;
  lireFichier: (fichier: File) => Promise<string>;
}) {
  async function importer(ligne: LigneVisuel, champ: HTMLInputElement) {
    const fichier = champ.files?.[0];
    // Emptied at once, so that choosing the same file again still fires a change.
    champ.value = '';
    if (!fichier) return;
    let dataUrl: string;
    try {
      dataUrl = await lireFichier(fichier);
    } catch {
      afficher(MESSAGE_IMAGE_ILLISIBLE);
      return;
    }
    const image = await verifierImage(dataUrl);
    if (!image.ok) {
      afficher(image.message);
      return;
    }
    // Kept at twice the size documents print it, in a format the PDF writer reads.
    const preparee = await imageProfilPreparee(image.valeur, ligne.visuel);
    await sauver(avecVisuel(courante.current, ligne, preparee), MESSAGE_VISUEL_IMPORTE);
  }

  return (
    <section class="tavrin-param-section" id="param-visuels" data-testid="param-visuels">
      <h2>Logo, signature et cachet client sur vos documents A4 (UNI-17)</h2>
      <div class="tavrin-param-visuels">
        {LIGNES_VISUELS.map((ligne) => (
          <LigneImage key={ligne.visuel} ligne={ligne} structure={structure} importer={importer} sauver={sauver} />
        ))}
      </div>
      <div class="tavrin-acces-actions">
        <button type="button" class="tavrin-bouton" data-testid="btn-retour-manuscrit" onClick={() => void sauver(retourAuManuscrit(courante.current), MESSAGE_RETOUR_MANUSCRIT)}>
          Retour au manuscrit
        </button>
      </div>
    </section>
  );
}

function LigneImage({
  ligne,
  structure,
  importer,
  sauver,
}: {
  ligne: LigneVisuel;
  structure: Structure;
  importer: (ligne: LigneVisuel, champ: HTMLInputElement) => Promise<void>;
  sauver: (s: Structure) => Promise<void>;
}) {
  const fichier = useRef<HTMLInputElement>(null);
  const image = structure[ligne.image];
  return (
    <div class="tavrin-param-visuel" data-testid={`visuel-${ligne.visuel}`}>
      <button type="button" class="tavrin-bouton" data-testid={`btn-importer-${ligne.visuel}`} onClick={() => fichier.current?.click()}>
        {ligne.bouton}
      </button>
      <input
        ref={fichier}
        class="tavrin-param-fichier"
        type="file"
        accept={TYPES_IMAGES_ACCEPTES}
        data-testid={`fichier-${ligne.visuel}`}
        tabIndex={-1}
        aria-hidden="true"
        onChange={(e) => void importer(ligne, e.currentTarget as HTMLInputElement)}
      />
      <label class="tavrin-param-case">
        <input
          type="checkbox"
          data-testid={`case-${ligne.visuel}`}
          checked={structure[ligne.drapeau]}
          onChange={(e) => void sauver({ ...structure, [ligne.drapeau]: (e.currentTarget as HTMLInputElement).checked })}
        />
        {ligne.caseACocher}
      </label>
      {image && (
        <span class="tavrin-param-apercu">
          <img src={image} alt={`Aperçu : ${ligne.bouton.replace('Importer ', '')}`} data-testid={`apercu-${ligne.visuel}`} style={{ maxWidth: `${ligne.largeurMaxPx}px` }} />
        </span>
      )}
    </div>
  );
}

interface ProprietesCurseur {
  libelle: string;
  testId: string;
  valeur: number;
  unite: string;
  limites: { readonly min: number; readonly max: number };
  onInput: (e: Event) => void;
}

/** One display-preference slider with its label and current value. */
function Curseur({ libelle, testId, valeur, unite, limites, onInput }: ProprietesCurseur) {
  return (
    <label class="tavrin-acces-champ">
      <span>
        {libelle} ({valeur} {unite})
      </span>
      <input type="range" data-testid={testId} min={limites.min} max={limites.max} step={1} value={valeur} onInput={onInput} />
    </label>
  );
}

function SectionAffichage(props: ProprietesEcranParametres & { afficher: (texte: string) => void }) {
  const { depot, compte, preferences, onPreferences, onReinitialiserPreferences, afficher } = props;
  const telephone = props.telephone ?? document.documentElement.classList.contains('tavrin-apk-phone');
  const unite = telephone ? 'dp' : 'px';
  const [occupe, setOccupe] = useState(false);
  const peutEcrire = droitsDuRole(compte.role).peutEcrire;

  async function exemples(charger: boolean) {
    if (occupe) return;
    setOccupe(true);
    try {
      const n = charger ? await depot.chargerExemples(compte.identifiant) : await depot.effacerExemples(compte.identifiant);
      afficher(charger ? `${n} exemples créés.` : `${n} exemples supprimés (vos fiches réelles sont préservées).`);
      props.onExemplesModifies?.();
    } catch (erreur) {
      afficher(messageEchecExemples(charger, erreur));
      props.onExemplesModifies?.();
    } finally {
      setOccupe(false);
    }
  }

  const curseur = (cle: keyof PreferencesAffichage) => (e: Event) =>
    onPreferences({ ...preferences, [cle]: Number((e.currentTarget as HTMLInputElement).value) });

  return (
    <section class="tavrin-param-section" id="param-affichage" data-testid="param-affichage">
      <h2>Affichage des formulaires, sauvegardes chiffrées et exemples</h2>
      <div class="tavrin-param-curseurs">
        <Curseur
          libelle="Hauteur"
          testId="slider-hauteur-champs"
          valeur={preferences.hauteurChampPx}
          unite={unite}
          limites={LIMITES_HAUTEUR_CHAMP}
          onInput={curseur('hauteurChampPx')}
        />
        <Curseur
          libelle="Écart libellé"
          testId="slider-espacement-libelle"
          valeur={preferences.espacementLibellePx}
          unite={unite}
          limites={LIMITES_ESPACEMENT_LIBELLE}
          onInput={curseur('espacementLibellePx')}
        />
      </div>
      <div class="tavrin-param-apercu-carte" data-testid="apercu-affichage">
        <p class="tavrin-param-apercu-titre">Aperçu immédiat (mémorisé pour votre compte)</p>
        <label class="tavrin-acces-champ tavrin-champ-prefere">
          <span>Exemple de libellé</span>
          <input
            type="text"
            readOnly
            value={telephone ? 'Saisie 40 dp / 2 dp — compacte et confortable' : 'Saisie confortable 16 px — hauteur et espacement appliqués'}
          />
        </label>
      </div>
      <div class="tavrin-acces-actions">
        <button type="button" class="tavrin-bouton" data-testid="btn-defaut-affichage" onClick={onReinitialiserPreferences}>
          {telephone ? 'Rétablir par défaut (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut'}
        </button>
      </div>
      {props.donnees && (
        <BoutonsSauvegarde
          controle={props.donnees}
          depot={depot}
          utilisateur={compte.identifiant}
          structure={props.structure}
          onStructure={props.onStructure}
          afficher={afficher}
          onDonneesModifiees={() => props.onExemplesModifies?.()}
        />
      )}
      {peutEcrire && (
        <div class="tavrin-acces-actions">
          <button type="button" class="tavrin-bouton" data-testid="btn-generer-exemples" disabled={occupe} onClick={() => void exemples(true)}>
            Générer des exemples
          </button>
          <button type="button" class="tavrin-bouton tavrin-danger" data-testid="btn-effacer-exemples" disabled={occupe} onClick={() => void exemples(false)}>
            Effacer les exemples
          </button>
        </div>
      )}
    </section>
  );
}
