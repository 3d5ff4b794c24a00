import type { Page } from 'playwright-core';

/** The two-step set-up assistant of the first start. */
export class Assistant {
  constructor(private readonly page: Page) {}

  racine() {
    return this.page.getByTestId('assistant-configuration');
  }

  async attendre(): Promise<void> {
    await this.racine().waitFor();
  }

  async etape1(saisie: { identifiant?: string; pin: string; pays?: string }): Promise<void> {
    if (saisie.identifiant !== undefined) await this.page.getByTestId('champ-identifiant').fill(saisie.identifiant);
    await this.page.getByTestId('champ-pin').fill(saisie.pin);
    if (saisie.pays) await this.page.getByTestId('champ-pays').selectOption(saisie.pays);
  }

  async versEtape2(): Promise<void> {
    await this.page.getByTestId('bouton-configurer-structure').click();
    await this.page.getByTestId('champ-nom-structure').waitFor();
  }

  async etape2(saisie: { nom?: string; ville?: string; signataire?: string; fonction?: string }): Promise<void> {
    if (saisie.nom !== undefined) await this.page.getByTestId('champ-nom-structure').fill(saisie.nom);
    if (saisie.ville !== undefined) await this.page.getByTestId('champ-ville-signature').fill(saisie.ville);
    if (saisie.signataire !== undefined) await this.page.getByTestId('champ-signataire-nom').fill(saisie.signataire);
    if (saisie.fonction !== undefined) await this.page.getByTestId('champ-signataire-fonction').fill(saisie.fonction);
  }

  async creer(): Promise<void> {
    await this.page.getByTestId('bouton-creer-proprietaire').click();
  }

  /** Shortest path: identifiant and PIN on step 1, then create. */
  async creerProprietaire(pin = '246810', identifiant?: string): Promise<void> {
    await this.attendre();
    await this.etape1({ pin, ...(identifiant ? { identifiant } : {}) });
    await this.creer();
    await this.page.getByTestId('accueil').waitFor();
  }
}
