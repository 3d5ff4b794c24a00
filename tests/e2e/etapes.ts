// Steps that several window tests take: reading a text by test id, waiting for it or for any
// condition, and the owner's first start with the example records.

import type { Fenetre } from './fenetre-pilotee';

const texte = (fenetre: Fenetre, testId: string) =>
  fenetre.executer<string | null>(`return document.querySelector('[data-testid="${testId}"]')?.textContent ?? null`);

/** Waits until the element's text matches; fails with what it last read. */
export async function attendreTexte(fenetre: Fenetre, testId: string, attendu: RegExp, delaiMs = 15_000): Promise<string> {
  let lu: string | null = null;
  for (const fin = Date.now() + delaiMs; Date.now() < fin; ) {
    lu = await texte(fenetre, testId);
    if (lu !== null && attendu.test(lu)) return lu;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${testId} : « ${lu} » ne correspond pas à ${attendu}`);
}

/** Waits until the condition holds; fails with what was awaited. */
export async function attendreQue<T>(condition: () => T | Promise<T>, quoi: string, delaiMs = 20_000): Promise<NonNullable<T>> {
  for (const fin = Date.now() + delaiMs; ; ) {
    const valeur = await condition();
    if (valeur) return valeur as NonNullable<T>;
    if (Date.now() > fin) throw new Error(`délai dépassé : ${quoi}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** The set-up assistant with PIN 246810, then the dashboard's example records (15). */
export async function installerProprietaireAvecExemples(fenetre: Fenetre): Promise<void> {
  await fenetre.attendreElement('[data-testid="assistant-configuration"]');
  await fenetre.saisir('[data-testid="champ-pin"]', '246810');
  await fenetre.cliquer('[data-testid="bouton-creer-proprietaire"]');
  await fenetre.attendreElement('[data-testid="accueil"]', 30_000);
  await fenetre.cliquer('[data-testid="charger-exemples-accueil"]');
  await attendreTexte(fenetre, 'kpi-total-fiches', /15/, 60_000);
}
