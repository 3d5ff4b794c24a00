import type { Page } from 'playwright-core';

/** The workspace: header, side bar, menus, bottom bar, context bar and the dashboard. */
export class Espace {
  constructor(private readonly page: Page) {}

  accueil() {
    return this.page.getByTestId('accueil');
  }

  async attendreAccueil(): Promise<void> {
    await this.accueil().waitFor();
  }

  /** The dashboard's "load the samples" button, then the dashboard without it once they are in. */
  async chargerExemples(): Promise<void> {
    await this.page.getByTestId('charger-exemples-accueil').click();
    await this.page.getByTestId('charger-exemples-accueil').waitFor({ state: 'detached' });
  }

  async titreAccueil(): Promise<string> {
    return (await this.accueil().locator('h1').innerText()).trim();
  }

  async verrouiller(): Promise<void> {
    await this.page.getByTestId('bouton-verrouiller').click();
    await this.page.getByTestId('ecran-connexion').waitFor();
  }

  async theme(): Promise<string | null> {
    return this.page.locator('html').getAttribute('data-theme');
  }

  async changerTheme(): Promise<void> {
    await this.page.getByTestId('bouton-theme').click();
  }

  barreLaterale() {
    return this.page.getByRole('navigation', { name: 'Navigation principale' });
  }

  barreBas() {
    return this.page.getByTestId('barre-navigation-bas');
  }

  barreContextuelle() {
    return this.page.getByTestId('barre-contextuelle-ecran');
  }

  menuModules() {
    return this.page.getByTestId('drawer-modules');
  }

  menuPlus() {
    return this.page.getByTestId('drawer-plus');
  }

  async ouvrirMenuModules(): Promise<void> {
    await this.page.getByTestId('bouton-menu-mobile').click();
    await this.menuModules().waitFor();
  }

  async ouvrirMenuPlus(): Promise<void> {
    await this.page.getByTestId('btn-nav-plus').click();
    await this.menuPlus().waitFor();
  }

  /** Texts of the buttons of a navigation element, trimmed. */
  async libelles(zone: ReturnType<Page['getByTestId']>): Promise<string[]> {
    return (await zone.locator('button').allInnerTexts()).map((t) => t.replace(/\s+/g, ' ').trim());
  }

  async total(): Promise<number> {
    return Number(await this.page.getByTestId('kpi-total-fiches').innerText());
  }
}
