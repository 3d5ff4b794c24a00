// The exchange buttons of the module screen: CSV export of the listed records, CSV import through
// the screen's save path (record store, or mutations on a secondary device), WhatsApp summary of
// the open record. Every outcome goes to the screen's message line.

import { exporterCsv, FILTRE_FICHIERS_CSV, importerCsv, MESSAGE_CSV_ILLISIBLE, MESSAGE_IMPORT_REFUSE } from '../../documents/csv';
import { partagerFiche } from '../../documents/ouvrir-whatsapp';
import { structureParDefaut } from '../../organisation/structure';
import { nomDossierApplication } from '../../records/catalogue';
import { messageRenumerotes } from '../../records/numerotation';
import type { CommandesNatives } from '../../platform/commandes-natives';
import { enregistrerFichier } from '../../platform/enregistrer-fichier';
import { MESSAGES_SOURCE } from '../../partage/source';
import type { OperationsDocuments } from './actions-documents';
import type { ContexteDocuments } from './contexte-documents';

export interface EnvironnementEchanges {
  commandes: CommandesNatives;
  noyauPresent: boolean;
  maintenant: () => Date;
  fenetre: Window;
}

/** Opens the file chooser on a fresh input, so the same file can be chosen again. */
function choisirFichier(fenetre: Window, surChoix: (fichier: File) => void): void {
  const document = fenetre.document;
  const champ = document.createElement('input');
  champ.type = 'file';
  champ.accept = FILTRE_FICHIERS_CSV;
  champ.style.display = 'none';
  champ.setAttribute('data-testid', 'choix-fichier-csv');
  const retirer = () => champ.remove();
  champ.addEventListener('change', () => {
    const fichier = champ.files?.[0];
    champ.value = '';
    retirer();
    if (fichier) surChoix(fichier);
  });
  champ.addEventListener('cancel', retirer);
  document.body.appendChild(champ);
  champ.click();
}

/**
 * Imports a chosen file's bytes: one new record per data line through the screen's record source
 * (the store on the main device, upsert mutations on a secondary device), then the list reloads.
 */
export async function importerOctetsCsv(
  ctx: Pick<ContexteDocuments, 'module' | 'source' | 'peutEcrire' | 'signaler' | 'apresImport'>,
  octets: Uint8Array,
  maintenant: Date,
): Promise<void> {
  const { module, source } = ctx;
  if (ctx.peutEcrire && !source) return ctx.signaler(MESSAGES_SOURCE.baseAbsente, 'erreur');
  // Generated codes avoid the table's own; without them the import still goes on.
  const existants = source && ctx.peutEcrire ? await source.lire(module.table).catch(() => []) : [];
  const renumerotes: { avant: string; apres: string }[] = [];
  const resultat = await importerCsv({
    module,
    octets,
    peutEcrire: ctx.peutEcrire,
    sauver: async (enregistrement) => {
      if (!source) return { ok: false, message: MESSAGES_SOURCE.baseAbsente };
      const issue = await source.enregistrer(module.table, enregistrement, null);
      if (issue.ok && issue.numero?.raison === 'doublon') renumerotes.push(issue.numero);
      return issue.ok ? { ok: true } : { ok: false, message: issue.message || MESSAGES_SOURCE.refuse };
    },
    maintenant,
    existants,
  });
  if (resultat.importes > 0) await ctx.apresImport();
  // Numbers of the file that other records already carried took the next ones: the user is told.
  const message = renumerotes.length > 0 ? `${resultat.message} ${messageRenumerotes(renumerotes)}` : resultat.message;
  ctx.signaler(message, !resultat.ok ? 'erreur' : resultat.aVerifier || renumerotes.length > 0 ? 'info' : 'succes');
}

export function operationsEchanges(ctx: ContexteDocuments, env: EnvironnementEchanges): OperationsDocuments {
  const { module } = ctx;

  async function exporter() {
    const resultat = await exporterCsv(
      module,
      ctx.listes,
      (demande) => enregistrerFichier(env.commandes, env.noyauPresent, nomDossierApplication(), demande),
      env.maintenant(),
    );
    if (resultat) ctx.signaler(resultat.message, resultat.ok ? 'succes' : 'erreur');
  }

  async function importer(fichier: File) {
    let octets: Uint8Array;
    try {
      octets = new Uint8Array(await fichier.arrayBuffer());
    } catch {
      return ctx.signaler(MESSAGE_CSV_ILLISIBLE, 'erreur');
    }
    await importerOctetsCsv(ctx, octets, env.maintenant());
  }

  return {
    'csv-export': () => void exporter(),
    'csv-import': () => {
      if (!ctx.peutEcrire) return ctx.signaler(MESSAGE_IMPORT_REFUSE, 'erreur');
      choisirFichier(env.fenetre, (fichier) => void importer(fichier));
    },
    whatsapp: () => {
      const enregistrement = ctx.enregistrement;
      if (!enregistrement) return;
      void partagerFiche(enregistrement, module, ctx.structure ?? structureParDefaut(), ctx.devise, {
        commandes: env.commandes,
        noyauPresent: env.noyauPresent,
        ouvrirFenetre: (url) => void env.fenetre.open(url, '_blank', 'noopener,noreferrer'),
      }).then((r) => ctx.signaler(r.message, 'succes'));
    },
  };
}

