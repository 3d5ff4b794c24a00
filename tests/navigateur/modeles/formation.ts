import type { Download, Page } from 'playwright-core';

/** The training screen, its quiz and the title preview. */
export class Formation {
  constructor(private readonly page: Page) {}

  racine() {
    return this.page.getByTestId('ecran-formation');
  }

  async ouvrir(): Promise<void> {
    await this.page.getByTestId('nav-formation').click();
    await this.racine().waitFor();
    // The cards show their counts once the store was read.
    await this.page.getByTestId('detail-module1').filter({ hasNotText: '…' }).waitFor();
  }

  async progression(): Promise<string> {
    return (await this.page.getByTestId('progression-formation').innerText()).replace(/\s+/g, ' ').trim();
  }

  async message(): Promise<string> {
    return (await this.page.getByTestId('message-formation').innerText()).replace(/\s*Fermer\s*$/, '').trim();
  }

  async badge(moduleId: string): Promise<string> {
    return (await this.page.getByTestId(`badge-${moduleId}`).innerText()).trim();
  }

  async detail(moduleId: string): Promise<string> {
    return (await this.page.getByTestId(`detail-${moduleId}`).innerText()).replace(/\s+/g, ' ').trim();
  }

  /**
   * Takes a module's evaluation: the first `bonnes` questions answered right (positions 1, 2, 2,
   * 1, 2), the others wrong; `repondues` questions answered at all.
   */
  async evaluer(moduleId: string, bonnes: number, repondues = 5): Promise<void> {
    await this.page.getByTestId(`evaluer-${moduleId}`).click();
    await this.page.getByTestId('quiz-formation').waitFor();
    const justes = [1, 2, 2, 1, 2];
    for (const [i, juste] of justes.slice(0, repondues).entries()) {
      const choix = i < bonnes ? juste : (juste % 3) + 1;
      await this.page.getByTestId(`option-q${i + 1}-${choix}`).check();
    }
    await this.page.getByTestId('soumettre-quiz-formation').click();
    await this.page.getByTestId('message-formation').waitFor();
  }

  async quizOuvert(): Promise<boolean> {
    return (await this.page.getByTestId('quiz-formation').count()) > 0;
  }

  apercu() {
    return this.page.getByTestId('apercu-titre');
  }

  /** "Télécharger en PDF officiel" in the open preview; the browser's download. */
  async telecharger(): Promise<Download> {
    const [telechargement] = await Promise.all([this.page.waitForEvent('download'), this.page.getByTestId('telecharger-titre-pdf').click()]);
    await this.apercu().waitFor({ state: 'detached' });
    return telechargement;
  }
}
