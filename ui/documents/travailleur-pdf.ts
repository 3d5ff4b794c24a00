// Worker that lays out and renders documents, so that a long list never freezes the window.
// It receives plain document descriptions (no functions cross over) and answers Base64 text.

import type { DescriptionDocument } from './description';
import { creerGenerateur, type ResultatGeneration } from './generation-pdf';
import { prechaufferPdfMake, rendre } from './moteur-pdf';

export type DemandeTravailleur = { id: number; description: DescriptionDocument };
export type ReponseTravailleur = { id: number; progression: number } | { id: number; resultat: ResultatGeneration };

interface PorteeTravailleur {
  onmessage: ((evenement: MessageEvent<DemandeTravailleur>) => void) | null;
  postMessage(message: ReponseTravailleur): void;
}

const portee = globalThis as unknown as PorteeTravailleur;
const generateur = creerGenerateur(rendre, { preparer: prechaufferPdfMake });

portee.onmessage = (evenement) => {
  const { id, description } = evenement.data;
  let derniere = -1;
  void generateur
    .generer(description, (part) => {
      const pourcent = Math.floor(part * 100);
      if (pourcent !== derniere) {
        derniere = pourcent;
        portee.postMessage({ id, progression: part });
      }
    })
    .then((resultat) => portee.postMessage({ id, resultat }));
};
