// The list the PDF worker lays out while the page is idle after unlocking, so that the user's first
// real document finds the writer's layout code compiled and its heap grown: shaped like a
// landscape list of invoices (nine columns, accents, amounts, striped rows, cell choices, totals,
// signature block, several pages), never shown nor saved. Pure.

import { structureParDefaut } from '../organisation/structure';
import type { DescriptionDocument } from './description';
import type { ChoixCellule } from './reglages';

/** Rows of one warm-up round: enough for two landscape pages, short enough to give way to a real document quickly. */
export const LIGNES_PRECHAUFFAGE = 60;

const ENTETES = ['N° facture', 'Date', 'Client', 'Formule', 'Qté', 'Montant total', 'Téléphone', 'Prix unitaire', 'Versé'];
const CLIENTS = ['Élodie Mabiala', 'Société Générale de Négoce', 'Kévin Ngoma — Pointe-Noire', 'Françoise Loubaki'];
const CHOIX: ChoixCellule[] = [
  { h: 'left', v: 'middle', pad: 'normal' },
  { h: 'center', v: 'middle', pad: 'normal' },
  { h: 'right', v: 'middle', pad: 'normal' },
  { h: 'left', v: 'top', pad: 'confort' },
];

const montant = (n: number) => `${String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '\u202f')} FCFA`;

export function descriptionPrechauffage(tour: number): DescriptionDocument {
  const lignes = Array.from({ length: LIGNES_PRECHAUFFAGE }, (_, i) => {
    const n = tour * LIGNES_PRECHAUFFAGE + i;
    return [
      `FAC-${10000 + n}`,
      `${String((n % 28) + 1).padStart(2, '0')}/12/2026`,
      CLIENTS[n % CLIENTS.length]!,
      i % 5 === 0 ? 'Déménagement complet avec emballage et démontage des meubles' : 'Camion plateau',
      String((n % 7) + 1),
      montant(125000 + 1375 * n),
      `+242 06 ${String(100 + (n % 900))} 45 67`,
      montant(25000 + 5 * n),
      montant(n % 3 === 0 ? 0 : 50000),
    ];
  });
  return {
    titre: 'État — Préchauffage',
    dateDocument: '01/12/2026',
    structure: structureParDefaut(),
    entetes: ENTETES,
    lignes,
    ligneTotaux: [`TOTAL (${LIGNES_PRECHAUFFAGE})`, '', '', '', '', montant(987654321), '', '', montant(1234567)],
    alignements: ['left', 'center', 'left', 'left', 'right', 'right', 'left', 'right', 'right'],
    alignementsEntetes: ENTETES.map((_, j) => CHOIX[j % 3]!),
    alignementsCellules: lignes.map((_, i) => ENTETES.map((__, j) => CHOIX[(i + j) % CHOIX.length]!)),
    densiteTableau: 'normal',
    signable: true,
    orientation: 'landscape',
    genre: 'liste',
  };
}
