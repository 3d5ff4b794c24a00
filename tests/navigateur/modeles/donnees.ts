import type { Page } from 'playwright-core';

/** Settings and team screens: the backup dialog, the packet card and the conflict dialog. */
export class Donnees {
  constructor(private readonly page: Page) {}

  async ouvrirParametres(): Promise<void> {
    await this.page.getByTestId('bouton-parametres').click();
    await this.page.getByTestId('ecran-parametres').waitFor();
  }

  dialogueSauvegarde() {
    return this.page.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' });
  }

  dialogueConflit() {
    return this.page.getByRole('dialog', { name: 'Résolution de conflit de synchronisation' });
  }

  message() {
    return this.page.getByTestId('message-parametres').locator('span');
  }

  /** The team screen, where the packet buttons are. */
  async ouvrirEquipe(): Promise<void> {
    if ((await this.page.getByTestId('ecran-equipe').count()) > 0) return;
    await this.page.getByTestId('nav-equipe').click();
    await this.page.getByTestId('ecran-equipe').waitFor();
  }

  messageEquipe() {
    return this.page.getByTestId('message-equipe').locator('span');
  }

  async saisirPhrase(phrase: string): Promise<void> {
    await this.page.getByTestId('phrase-sauvegarde').fill(phrase);
    await this.page.getByTestId('btn-valider-sauvegarde').click();
  }

  /** Export with this pass phrase; the browser download's path. */
  async exporterSauvegarde(phrase: string): Promise<string> {
    await this.page.getByTestId('btn-exporter-sauvegarde').click();
    await this.dialogueSauvegarde().waitFor();
    const telechargement = this.page.waitForEvent('download');
    await this.saisirPhrase(phrase);
    return (await telechargement).path();
  }

  async choisirSauvegarde(fichier: string): Promise<void> {
    await this.page.getByTestId('fichier-sauvegarde').setInputFiles(fichier);
    await this.dialogueSauvegarde().waitFor();
  }

  async exporterPaquet(): Promise<string> {
    await this.ouvrirEquipe();
    const telechargement = this.page.waitForEvent('download');
    await this.page.getByTestId('btn-exporter-paquet').click();
    return (await telechargement).path();
  }

  async importerPaquet(fichier: string): Promise<void> {
    await this.ouvrirEquipe();
    await this.page.getByTestId('fichier-paquet').setInputFiles(fichier);
  }
}

/** Every module table of the page's store, read straight from IndexedDB. */
export async function lireTablesDeLaBase(page: Page, tables: readonly string[]): Promise<Record<string, Record<string, unknown>[]>> {
  return page.evaluate(
    (tables) =>
      new Promise<Record<string, Record<string, unknown>[]>>((resoudre, rejeter) => {
        const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
        ouverture.onerror = () => rejeter(ouverture.error);
        ouverture.onsuccess = () => {
          const base = ouverture.result;
          const tx = base.transaction([...tables], 'readonly');
          const resultat: Record<string, Record<string, unknown>[]> = {};
          for (const t of tables) {
            const r = tx.objectStore(t).getAll();
            r.onsuccess = () => (resultat[t] = r.result);
          }
          tx.oncomplete = () => {
            base.close();
            resoudre(resultat);
          };
        };
      }),
    tables,
  );
}
