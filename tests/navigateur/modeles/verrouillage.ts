import type { Page } from 'playwright-core';

/** The lock screen. */
export class EcranVerrou {
  constructor(private readonly page: Page) {}

  racine() {
    return this.page.getByTestId('ecran-connexion');
  }

  async attendre(): Promise<void> {
    await this.racine().waitFor();
  }

  async raison(): Promise<string> {
    return (await this.page.getByTestId('raison-verrouillage').innerText()).trim();
  }

  champPin() {
    return this.page.getByTestId('login-pin');
  }

  erreur() {
    return this.page.getByTestId('erreur-connexion');
  }

  /** Chooses an account in the list (several active accounts) or types its identifiant. */
  async compte(identifiant: string): Promise<void> {
    const champ = this.page.getByTestId('login-identifiant');
    const balise = await champ.evaluate((e) => e.tagName.toLowerCase());
    if (balise === 'select') {
      const valeur = await champ.evaluate(
        (e, id) => [...(e as HTMLSelectElement).options].find((o) => o.value === id || o.textContent?.includes(`(${id})`))?.value ?? '',
        identifiant,
      );
      await champ.selectOption(valeur);
    } else await champ.fill(identifiant);
  }

  async deverrouiller(pin: string, identifiant?: string): Promise<void> {
    if (identifiant) await this.compte(identifiant);
    await this.champPin().fill(pin);
    await this.page.getByTestId('bouton-deverrouiller').click();
  }
}
