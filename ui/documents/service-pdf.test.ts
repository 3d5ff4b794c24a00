import { describe, expect, it } from 'vitest';

import { structureParDefaut } from '../organisation/structure';
import { trouverModuleParId } from '../records/catalogue';
import { descriptionVierge } from './description';
import { creerServicePdf } from './service-pdf';
import { lireTransport } from './transport-description';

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
      t.onmessage?.({ data: { id, resultat: { ok: true, octets: new Uint8Array([37, 80]), avertissements: [] } } } as MessageEvent);
    });
    const parts: number[] = [];
    const r = await creerServicePdf({ creerTravailleur: creer }).generer(d, (p) => parts.push(p));
    expect(r).toEqual({ ok: true, octets: new Uint8Array([37, 80]), avertissements: [] });
    expect(parts).toEqual([0.5]);
    expect(etat.demandes).toBe(1);
  });

  it('a worker that cannot start leaves the document to the page’s own thread, for good', async () => {
    const { etat, creer } = faux((t) => t.onerror?.({ preventDefault() {}, message: 'refusé' } as ErrorEvent));
    const service = creerServicePdf({ creerTravailleur: creer });
    for (let i = 0; i < 2; i++) {
      const r = await service.generer({ ...d, titre: `Document ${i}` });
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

  it('an image in a format the writer cannot read is redrawn first, once for the run', async () => {
    const vues: string[] = [];
    const { creer } = faux((t, demande) => {
      vues.push(lireTransport((demande as unknown as { octets: Uint8Array }).octets).structure.logoDataUrl ?? '');
      t.onmessage?.({ data: { id: demande.id, resultat: { ok: true, octets: new Uint8Array(1), avertissements: [] } } } as MessageEvent);
    });
    const structure = { ...structureParDefaut(), afficherLogo: true, logoDataUrl: 'data:image/webp;base64,UklGRg==' };
    const redessins: string[] = [];
    const service = creerServicePdf({
      creerTravailleur: creer,
      redessiner: async (url, role) => (redessins.push(role), 'data:image/png;base64,REDESSINE'),
    });
    await service.generer({ ...d, structure });
    await service.generer({ ...d, titre: 'Autre', structure });
    expect(vues).toEqual(['data:image/png;base64,REDESSINE', 'data:image/png;base64,REDESSINE']);
    expect(redessins).toEqual(['logo']);
  });

  it('Save after the preview’s External: the same description is rendered once; another one, or after a failure, again', async () => {
    let echouer = false;
    const { etat, creer } = faux((t, { id }) => {
      const resultat = echouer ? { ok: false, message: 'moteur en panne' } : { ok: true, octets: new Uint8Array([37, 80, 68, 70]), avertissements: [] };
      t.onmessage?.({ data: { id, resultat } } as MessageEvent);
    });
    const service = creerServicePdf({ creerTravailleur: creer });
    // Two clicks build two equal descriptions, not the same object; the second comes while the first renders.
    const [externe, enregistrer] = await Promise.all([service.generer(structuredClone(d)), service.generer(structuredClone(d))]);
    const partager = await service.generer(structuredClone(d));
    expect(etat.demandes).toBe(1);
    expect(externe).toEqual(enregistrer);
    expect(partager).toBe(externe);

    await service.generer({ ...d, orientation: 'landscape' });
    expect(etat.demandes).toBe(2);

    echouer = true;
    const rates = [await service.generer({ ...d, titre: 'Échec' }), await service.generer({ ...d, titre: 'Échec' })];
    expect(rates.map((r) => r.ok)).toEqual([false, false]);
    expect(etat.demandes).toBe(4);
  });

  it('training titles go to the same worker as data; a page carrying a function is refused', async () => {
    const pages: unknown[] = [];
    const { creer } = faux((t, demande) => {
      pages.push(demande);
      t.onmessage?.({ data: { id: demande.id, resultat: { ok: true, octets: new Uint8Array([1, 2]), avertissements: [] } } } as MessageEvent);
    });
    const service = creerServicePdf({ creerTravailleur: creer });
    expect(await service.rendrePage({ content: ['Certificat'], piedParPage: 'pied' })).toEqual(new Uint8Array([1, 2]));
    expect(pages).toEqual([{ id: 1, genre: 'page', page: { content: ['Certificat'], piedParPage: 'pied' } }]);
    await expect(service.rendrePage({ content: [], footer: () => 'x' })).rejects.toThrow('Page PDF non transmissible au moteur.');
  });

  it('warm-up: asked once for the run; tried again after a failure', async () => {
    let reponses = 0;
    const { etat, creer } = faux((t, { id }) => {
      const resultat = reponses++ === 0 ? { ok: false, message: 'police indisponible' } : { ok: true, octets: new Uint8Array(0), avertissements: [] };
      t.onmessage?.({ data: { id, resultat } } as MessageEvent);
    });
    const service = creerServicePdf({ creerTravailleur: creer });
    expect((await service.prechauffer()).ok).toBe(false);
    expect((await service.prechauffer()).ok).toBe(true);
    await service.prechauffer();
    expect(etat.demandes).toBe(2);
  });
});
