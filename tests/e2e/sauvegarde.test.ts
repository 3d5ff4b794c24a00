import { createDecipheriv, pbkdf2Sync } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { attendreQue, attendreTexte, installerProprietaireAvecExemples } from './etapes';
import { ouvrirFenetre, type Fenetre } from './fenetre-pilotee';

// The encrypted backup in the real window: the file lands in Documents/TAVRIN Movara, opens with
// Node's crypto, and the same window restores it.

describe('sauvegarde chiffrée dans la fenêtre', () => {
  let fenetre: Fenetre;

  beforeAll(async () => {
    fenetre = await ouvrirFenetre();
  });

  afterAll(async () => {
    await fenetre?.fermer();
  });

  it('écrit la sauvegarde dans Documents, lisible par Node, puis la restaure', async () => {
    await installerProprietaireAvecExemples(fenetre);

    await fenetre.cliquer('[data-testid="bouton-parametres"]');
    await fenetre.cliquer('[data-testid="btn-exporter-sauvegarde"]');
    await fenetre.saisir('[data-testid="phrase-sauvegarde"]', 'phrase du patron');
    await fenetre.cliquer('[data-testid="btn-valider-sauvegarde"]');
    const message = await attendreTexte(fenetre, 'message-parametres', /Sauvegarde chiffrée AES-256-GCM créée\./, 60_000);

    const dossier = join(fenetre.home, 'Documents', 'TAVRIN Movara');
    const [nom] = readdirSync(dossier).filter((f) => /^kvl-sauvegarde-\d+\.tavrin\.json$/.test(f));
    expect(nom).toBeDefined();
    expect(message).toContain(`Fichier enregistré dans : ${join(dossier, nom!)}`);
    // The export dialog closes on its own; the restore below must not type into it.
    await attendreQue(
      () => fenetre.executer<boolean>('return document.querySelector(\'[data-testid="phrase-sauvegarde"]\') === null;'),
      "fermeture du dialogue d'export",
    );
    const f = JSON.parse(readFileSync(join(dossier, nom!), 'utf8'));
    const cle = pbkdf2Sync(Buffer.from('phrase du patron', 'utf8'), Buffer.from(f.sel), f.iterations, 32, 'sha256');
    const donnees = Buffer.from(f.donnees);
    const dechiffreur = createDecipheriv('aes-256-gcm', cle, Buffer.from(f.iv));
    dechiffreur.setAuthTag(donnees.subarray(-16));
    const clair = JSON.parse(Buffer.concat([dechiffreur.update(donnees.subarray(0, -16)), dechiffreur.final()]).toString('utf8'));
    expect(clair.application).toBe('com.tavrin.movara');
    expect(clair.tarifs_demenagement.length).toBe(3);

    await fenetre.saisir('[data-testid="fichier-sauvegarde"]', join(dossier, nom!));
    await fenetre.attendreElement('[data-testid="phrase-sauvegarde"]');
    await fenetre.saisir('[data-testid="phrase-sauvegarde"]', 'phrase du patron');
    await fenetre.cliquer('[data-testid="btn-valider-sauvegarde"]');
    expect(await attendreTexte(fenetre, 'message-parametres', /Sauvegarde restaurée/, 60_000)).toContain('Sauvegarde restaurée : 5 module(s), 15 fiche(s).');
  });
});
