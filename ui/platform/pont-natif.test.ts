import { afterEach, describe, expect, it, vi } from 'vitest';

import { creerPontNatif, messageDelaiDepasse } from './pont-natif';

/** A core that says it is there and answers only the commands listed, after `apresMs`. */
function noyau(reponses: Record<string, unknown>, apresMs = 0) {
  const cible = new EventTarget();
  cible.addEventListener('tavrin-noyau-ping', () => cible.dispatchEvent(new CustomEvent('tavrin-noyau-present')));
  cible.addEventListener('tavrin-commande', (e) => {
    const { id, commande } = JSON.parse((e as CustomEvent<string>).detail) as { id: number; commande: string };
    if (!(commande in reponses)) return;
    setTimeout(() => cible.dispatchEvent(new CustomEvent('tavrin-reponse', { detail: JSON.stringify({ id, ok: true, resultat: reponses[commande] }) })), apresMs);
  });
  return cible;
}

afterEach(() => vi.useRealTimers());

describe('native bridge', () => {
  it('fails a call the core never answers once the time-out is over, and keeps answering others', async () => {
    vi.useFakeTimers();
    const pont = creerPontNatif(noyau({ etat_serveur_wifi: '{}' }), { delaiMs: 1000 });
    expect(pont.present).toBe(true);
    const muet = pont.appeler('ouvrir_url_externe', { url: 'https://exemple.cg' });
    const repondu = pont.appeler('etat_serveur_wifi');
    await vi.advanceTimersByTimeAsync(999);
    await expect(repondu).resolves.toEqual({ ok: true, valeur: '{}' });
    await vi.advanceTimersByTimeAsync(1);
    await expect(muet).resolves.toEqual({ ok: false, message: messageDelaiDepasse('ouvrir_url_externe') });
  });

  it('drops an answer that comes after the time-out', async () => {
    vi.useFakeTimers();
    const pont = creerPontNatif(noyau({ etat_serveur_wifi: 'tard' }, 5000), { delaiMs: 1000 });
    const appel = pont.appeler('etat_serveur_wifi');
    await vi.advanceTimersByTimeAsync(6000);
    await expect(appel).resolves.toMatchObject({ ok: false });
  });

  it('lets a call that waits on the user (a print dialog) take its own, longer time', async () => {
    vi.useFakeTimers();
    const pont = creerPontNatif(noyau({ imprimer_page: { imprime: true } }, 5000), { delaiMs: 1000 });
    const appel = pont.appeler('imprimer_page', {}, { delaiMs: 10_000 });
    await vi.advanceTimersByTimeAsync(5000);
    await expect(appel).resolves.toEqual({ ok: true, valeur: { imprime: true } });
  });

  it('answers at once, without waiting, when no core is there', async () => {
    const pont = creerPontNatif(new EventTarget());
    expect(pont.present).toBe(false);
    await expect(pont.appeler('etat_serveur_wifi')).resolves.toEqual({ ok: false, message: 'Programme de bureau absent' });
  });
});
