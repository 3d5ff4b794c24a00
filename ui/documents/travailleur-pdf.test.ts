import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { structureParDefaut } from '../organisation/structure';
import { trouverModuleParId } from '../records/catalogue';
import { descriptionVierge } from './description';
import { encoderTransport, ecrireCorps, texteTransport } from './transport-description';
import type { DemandeTravailleur, ReponseTravailleur } from './travailleur-pdf';

// The worker's own module, run under Node with a stand-in for its message port.
const portee = globalThis as unknown as { onmessage: ((e: { data: DemandeTravailleur }) => void) | null; postMessage: (r: ReponseTravailleur) => void };
const posteAvant = portee.postMessage;
const reponses: ReponseTravailleur[] = [];
let modele: typeof import('./travailleur-pdf');

beforeAll(async () => {
  portee.postMessage = (r) => void reponses.push(r);
  modele = await import('./travailleur-pdf');
});
afterAll(() => {
  portee.postMessage = posteAvant;
  portee.onmessage = null;
});

const envoyer = (demande: DemandeTravailleur) => portee.onmessage?.({ data: demande });
const reponse = async (id: number) => {
  await expect.poll(() => reponses.some((r) => r.id === id && 'resultat' in r), { timeout: 60_000 }).toBe(true);
  return reponses.find((r): r is Extract<ReponseTravailleur, { resultat: unknown }> => r.id === id && 'resultat' in r)!.resultat;
};
const tours = () => performance.getEntriesByName(modele.MARQUE_TOUR).length;

describe('PDF worker', () => {
  it('a document asked during the warm-up stops it; asked alone, the warm-up lays out all its lists', async () => {
    const d = descriptionVierge(trouverModuleParId('module1'), { structure: structureParDefaut(), orientation: 'portrait', maintenant: new Date(2026, 11, 13) });
    const octets = encoderTransport(texteTransport(d, await ecrireCorps(d)));
    envoyer({ id: 1, genre: 'prechauffage' });
    envoyer({ id: 2, genre: 'document', octets });
    expect((await reponse(1)).ok).toBe(true);
    const document = await reponse(2);
    expect(document.ok && new TextDecoder().decode(document.octets.subarray(0, 5))).toBe('%PDF-');
    expect(tours()).toBe(0);
    expect(performance.getEntriesByName(modele.MARQUE_PRECHAUFFE)).toHaveLength(1);

    envoyer({ id: 3, genre: 'prechauffage' });
    expect((await reponse(3)).ok).toBe(true);
    expect(tours()).toBe(modele.TOURS_PRECHAUFFAGE);
  }, 120_000);
});
