import { describe, expect, it } from 'vitest';

import { structureParDefaut } from '../organisation/structure';
import { trouverModuleParId } from '../records/catalogue';
import { descriptionVierge } from './description';
import { creerServicePdf } from './service-pdf';

const d = descriptionVierge(trouverModuleParId('module1'), { structure: structureParDefaut(), orientation: 'portrait', maintenant: new Date(2026, 11, 13) });

/** A stand-in worker: `repondre` decides what it does with each request. */
function faux(repondre: (t: { onmessage: ((e: MessageEvent) => void) | null; onerror: ((e: ErrorEvent) => void) | null }, demande: { id: number }) => void) {
  const etat = { termine: 0, demandes: 0 };
  const t = {
    onmessage: null as ((e: MessageEvent) => void) | null,
    onerror: null as ((e: ErrorEvent) => void) | null,
    postMessage(demande: { id: number }) {
      etat.demandes++;
      setTimeout(() => repondre(t, demande), 0);
    },
    terminate() {
      etat.termine++;
    },
  };
  return { etat, creer: () => t as unknown as Worker };
}

describe('PDF service of the window', () => {
  it('forwards the worker’s progress and answer', async () => {
    const { etat, creer } = faux((t, { id }) => {
      t.onmessage?.({ data: { id, progression: 0.5 } } as MessageEvent);
      t.onmessage?.({ data: { id, resultat: { ok: true, base64: 'JVBERi0=', avertissements: [] } } } as MessageEvent);
    });
    const parts: number[] = [];
    const r = await creerServicePdf({ creerTravailleur: creer }).generer(d, (p) => parts.push(p));
    expect(r).toEqual({ ok: true, base64: 'JVBERi0=', avertissements: [] });
    expect(parts).toEqual([0.5]);
    expect(etat.demandes).toBe(1);
  });

  it('a worker that cannot start leaves the document to the page’s own thread, for good', async () => {
    const { etat, creer } = faux((t) => t.onerror?.({ preventDefault() {}, message: 'refusé' } as ErrorEvent));
    const service = creerServicePdf({ creerTravailleur: creer });
    for (let i = 0; i < 2; i++) {
      const r = await service.generer(d);
      expect(r.ok && Buffer.from(r.octets.subarray(0, 5)).toString()).toBe('%PDF-');
    }
    expect(etat.demandes).toBe(1);
  }, 60_000);

  it('a worker that never answers is stopped and the failure said', async () => {
    const { etat, creer } = faux(() => undefined);
    const r = await creerServicePdf({ creerTravailleur: creer, delai: () => 50 }).generer(d);
    expect(r).toEqual({ ok: false, message: "Le document n'a pas pu être produit dans le délai prévu." });
    expect(etat.termine).toBe(1);
  });

  it('an image in a format the writer cannot read is redrawn as PNG first', async () => {
    const vues: string[] = [];
    const { creer } = faux((t, demande) => {
      vues.push((demande as unknown as { description: typeof d }).description.structure.logoDataUrl ?? '');
      t.onmessage?.({ data: { id: demande.id, resultat: { ok: true, base64: '', avertissements: [] } } } as MessageEvent);
    });
    const structure = { ...structureParDefaut(), afficherLogo: true, logoDataUrl: 'data:image/webp;base64,UklGRg==' };
    await creerServicePdf({ creerTravailleur: creer, redessiner: async () => 'data:image/png;base64,REDESSINE' }).generer({ ...d, structure });
    expect(vues).toEqual(['data:image/png;base64,REDESSINE']);
  });
});
