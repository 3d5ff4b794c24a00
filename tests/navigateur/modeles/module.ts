import type { Locator, Page } from 'playwright-core';

/** The module screen: list, form, detail sheet and their dialogs. */
export class EcranModulePage {
  constructor(private readonly page: Page) {}

  racine() {
    return this.page.getByTestId('ecran-module');
  }

  async ouvrir(moduleId: string): Promise<void> {
    const lateral = this.page.getByTestId(`nav-${moduleId}`);
    if (await lateral.isVisible().catch(() => false)) await lateral.click();
    else {
      await this.page.getByTestId('bouton-menu-mobile').click();
      await this.page.getByTestId('drawer-modules').getByRole('button').filter({ hasText: await this.nomModule(moduleId) }).click();
    }
    await this.attendreListe();
  }

  private async nomModule(moduleId: string): Promise<string> {
    const noms: Record<string, string> = {
      module1: 'Grille tarifs',
      module2: 'Planning tournées',
      module3: 'Devis clients',
      module4: 'Stocks cartons',
      module5: 'Caisse journalière',
    };
    return noms[moduleId] ?? moduleId;
  }

  async attendreListe(): Promise<void> {
    await this.page.getByTestId('vue-liste').waitFor();
    await this.page.getByTestId('chargement-module').waitFor({ state: 'detached' });
  }

  async vue(): Promise<string | null> {
    return this.racine().getAttribute('data-vue');
  }

  ligneCompte() {
    return this.page.getByTestId('ligne-compte');
  }

  message() {
    return this.page.getByTestId('message-module');
  }

  lignes() {
    return this.page.getByTestId('ligne-module');
  }

  ligne(texte: string) {
    return this.lignes().filter({ hasText: texte });
  }

  /** Texts of the body cells of each row (check box and actions left out). */
  async cellules(): Promise<string[][]> {
    return this.lignes().evaluateAll((rangs) =>
      rangs.map((r) => Array.from(r.querySelectorAll('td')).slice(1, -1).map((td) => (td.textContent ?? '').replace(/\s+/g, ' ').trim())),
    );
  }

  async colonne(index: number): Promise<string[]> {
    return (await this.cellules()).map((c) => c[index] ?? '');
  }

  async entetes(): Promise<string[]> {
    return this.page
      .getByTestId('table-module')
      .locator('thead th')
      .evaluateAll((ths) => ths.map((th) => (th.textContent ?? '').trim()).filter((t) => t !== ''));
  }

  async tuiles(): Promise<Record<string, string>> {
    const paires = await this.page.getByTestId('tuile-indicateur').evaluateAll((ts) =>
      ts.map((t) => [t.querySelector('.tavrin-tuile-libelle')?.textContent ?? '', (t.querySelector('.tavrin-tuile-valeur')?.textContent ?? '').replace(/[\u00A0\u202F]/g, ' ')]),
    );
    return Object.fromEntries(paires);
  }

  async rechercher(texte: string): Promise<void> {
    await this.page.getByTestId('recherche-module').fill(texte);
  }

  async filtrer(statut: string): Promise<void> {
    await this.page.getByTestId('filtre-statut').selectOption(statut);
  }

  /**
   * Clicks a column header and waits for the sort it announces (a mouse click waits a moment for
   * a second click); in alignment mode the click targets the column and sorts nothing.
   */
  async trier(cle: string): Promise<void> {
    const entete = this.page.getByTestId(`entete-${cle}`);
    const avant = await entete.getAttribute('aria-sort');
    await entete.click();
    if ((await this.page.getByTestId('barre-alignement').count()) > 0) return;
    await this.page.locator(`[data-testid="entete-${cle}"]:not([aria-sort="${avant ?? ''}"])`).waitFor();
  }

  async nouveau(): Promise<void> {
    await this.page.getByTestId('btn-ajouter').click();
    await this.page.getByTestId('vue-formulaire').waitFor();
  }

  champ(cle: string): Locator {
    return this.page.getByTestId(`form-${cle}`);
  }

  champDate(cle: string): Locator {
    return this.page.getByTestId(`saisie-date-form-${cle}`);
  }

  /** Types into a field as a user does, key by key. */
  async taper(cle: string, texte: string): Promise<void> {
    const champ = this.champ(cle);
    await champ.click();
    await champ.fill('');
    await champ.pressSequentially(texte);
  }

  async taperDate(cle: string, texte: string): Promise<void> {
    const champ = this.champDate(cle);
    await champ.click();
    await champ.fill('');
    await champ.pressSequentially(texte);
  }

  async choisir(cle: string, option: string): Promise<void> {
    await this.champ(cle).selectOption(option);
  }

  erreur(cle: string) {
    return this.page.getByTestId(`erreur-${cle}`);
  }

  async enregistrer(): Promise<void> {
    await this.page.getByTestId('btn-enregistrer').click();
  }

  async enregistrerEtRevenir(): Promise<void> {
    await this.enregistrer();
    await this.attendreListe();
  }

  async ouvrirFiche(texte: string): Promise<void> {
    await this.ligne(texte).getByTestId('btn-ouvrir').click();
    await this.page.getByTestId('vue-fiche').waitFor();
  }

  async modifier(texte: string): Promise<void> {
    await this.ligne(texte).getByTestId('btn-modifier').click();
    await this.page.getByTestId('vue-formulaire').waitFor();
  }

  async selectionner(texte: string): Promise<void> {
    await this.ligne(texte).locator('input[type="checkbox"]').check();
  }

  async confirmerSuppression(): Promise<void> {
    await this.page.getByTestId('btn-confirmer-suppression').click();
    await this.page.getByTestId('dialogue-suppression').waitFor({ state: 'detached' });
  }

  /** Fills every required field of a new record of a module with plain values. */
  async annuler(): Promise<void> {
    await this.page.getByTestId('btn-annuler-formulaire').click();
  }
}
