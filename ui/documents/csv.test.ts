import { describe, expect, it, vi } from 'vitest';
import { calculerChamps, CATALOGUE, type Enregistrement } from '../records/catalogue';
import { base64EnOctets, type DemandeEnregistrement } from '../platform/enregistrer-fichier';
import {
  decouperLigneCsv,
  exporterCsv,
  importerCsv,
  lireNombreCsv,
  MESSAGE_CSV_ILLISIBLE,
  MESSAGE_CSV_PAS_UTF8,
  MESSAGE_CSV_SANS_DONNEES,
  MESSAGE_IMPORT_REFUSE,
  texteCsv,
  TYPE_MIME_CSV,
} from './csv';

const [module1, , module3] = CATALOGUE as [(typeof CATALOGUE)[number], (typeof CATALOGUE)[number], (typeof CATALOGUE)[number]];
const le29Novembre = new Date(2026, 10, 29, 10, 30, 0, 4821);
const utf8 = (texte: string) => new TextEncoder().encode(texte);

/** Runs an import whose saves all succeed, and returns what was saved with the outcome. */
async function importer(octets: Uint8Array, module = module3) {
  const enregistres: Enregistrement[] = [];
  const resultat = await importerCsv({
    module,
    octets,
    peutEcrire: true,
    sauver: async (e) => {
      enregistres.push(e);
      return true;
    },
    maintenant: le29Novembre,
  });
  return { resultat, enregistres };
}

describe('export CSV', () => {
  it('écrit BOM, libellés, valeurs stockées, guillemets si besoin, CR LF sans fin de ligne finale', () => {
    const formules = module1.exemples.map((e) => calculerChamps(module1, e));
    formules[1] = { ...formules[1], observations: 'Étage 3 ; sans ascenseur' };
    const texte = texteCsv(module1, formules.slice(0, 2));
    const lignes = texte.split('\r\n');
    expect(lignes).toHaveLength(3);
    expect(texte.endsWith('\r\n')).toBe(false);
    expect(lignes[0]).toBe(
      '\uFEFFCode formule;Prestation / Formule;Catégorie service;Zone / Distance;Déménageurs inclus;Coût gasoil & équipe;Tarif client;Marge nette / course;Disponibilité;Conditions & étages',
    );
    expect(lignes[1]).toMatch(/^FRM-KVL-001;Déménagement Complet Appartement 3 Pièces \(Camion Plateau \+ 4 Agents\);Déménagement complet logement;Intra-ville \(5–20 km\);4;42000;95000;\d+;Tarif actif;Inclut/);
    expect(lignes[2]!.endsWith(';Tarif actif;"Étage 3 ; sans ascenseur"')).toBe(true);
  });

  it('protège le texte pris pour une formule, jamais les nombres ; champs absents vides', () => {
    const texte = texteCsv(module3, [
      { numero_facture: '=HYPERLINK("http://x";"clic")', nom_client: '@SOMME(A1)', telephone: '+242 06 000 00 01', quantite: -2, prix_unitaire: 10.5, observations: "'=déjà" },
    ]);
    expect(texte.split('\r\n')[1]).toBe(`"'=HYPERLINK(""http://x"";""clic"")";;'@SOMME(A1);'+242 06 000 00 01;;-2;10.5;;;;;;''=déjà`);
  });

  it('enregistre sous <module>-JJ-MM-AAAA.csv en UTF-8 et rapporte le nombre de lignes', async () => {
    const demandes: DemandeEnregistrement[] = [];
    const enregistrer = async (d: DemandeEnregistrement) => {
      demandes.push(d);
      return { ok: true, chemin: 'C:\\Users\\a\\Documents\\TAVRIN Movara\\x.csv', message: 'Fichier enregistré dans : C:\\Users\\a\\Documents\\TAVRIN Movara\\x.csv' };
    };
    const factures = module3.exemples.map((e) => calculerChamps(module3, e));
    const r = await exporterCsv(module3, factures, enregistrer, le29Novembre);
    expect(r).toEqual({ ok: true, message: '3 ligne(s) CSV exportée(s). Fichier enregistré dans : C:\\Users\\a\\Documents\\TAVRIN Movara\\x.csv' });
    expect(demandes).toHaveLength(1);
    const d = demandes[0]!;
    expect([d.nomFichier, d.typeMime, d.ouvrirApres]).toEqual(['module3-29-11-2026.csv', TYPE_MIME_CSV, false]);
    const octets = base64EnOctets(d.contenuBase64);
    expect([...octets.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(new TextDecoder().decode(octets)).toBe(texteCsv(module3, factures).slice(1));
  });

  it('échec d’enregistrement : le message de l’opération seul ; liste vide : rien', async () => {
    const refus = { ok: false, chemin: '', message: 'Échec du téléchargement : quota' };
    expect(await exporterCsv(module3, [{ nom_client: 'A' }], async () => refus, le29Novembre)).toEqual({ ok: false, message: refus.message });
    const enregistrer = vi.fn(async () => refus);
    expect(await exporterCsv(module3, [], enregistrer, le29Novembre)).toBeNull();
    expect(enregistrer).not.toHaveBeenCalled();
  });
});

describe('aller-retour', () => {
  it('un fichier exporté revient en copies identiques, calculs refaits, guillemets, ; et sauts de ligne compris', async () => {
    const originaux = module3.exemples.map((e) => calculerChamps(module3, e));
    originaux[0] = { ...originaux[0], nom_client: 'Société "La Grâce" ; Poto-Poto', observations: 'Ligne 1\nLigne 2 ; "fin"' };
    originaux[1] = { ...originaux[1], telephone: '+242 05 000 00 02', numero_facture: '=1+1', observations: "'-- note" };
    // A stale computed value in the file is recomputed on import.
    const fichier = texteCsv(module3, [originaux[0]!, originaux[1]!, { ...originaux[2]!, montant_total: 1 }]);
    const { resultat, enregistres } = await importer(utf8(fichier));
    expect(resultat).toEqual({ ok: true, importes: 3, message: '3 ligne(s) importée(s) depuis le fichier CSV.' });
    enregistres.forEach((e, i) => {
      expect(e).toEqual({ est_exemple: false, ...originaux[i] });
      expect(e['id']).toBeUndefined();
    });
  });
});

describe('import CSV', () => {
  it('en-tête de clés séparées par des virgules ; nombres lus ; valeurs automatiques des champs absents', async () => {
    const fichier = [
      'numero_facture,NOM_CLIENT,quantite,prix_unitaire,montant_verse,colonne_inconnue',
      'FAC-9,Client A,2,"95 000",12500,x',
      ',Client B,"12,5",beaucoup,,y',
      'FAC-11,Client C', // short line: the missing cells set nothing
    ].join('\n');
    const { resultat, enregistres } = await importer(utf8(fichier));
    expect(resultat.importes).toBe(3);
    expect(enregistres[0]).toMatchObject({ numero_facture: 'FAC-9', nom_client: 'Client A', quantite: 2, prix_unitaire: 95000, montant_total: 190000, montant_verse: 12500, reste_a_payer: 177500, date_facture: '29/11/2026' });
    expect(enregistres[1]).toMatchObject({ numero_facture: 'FAC-2026-4821', quantite: 12.5, prix_unitaire: 0, montant_verse: 0, montant_total: 0 });
    expect(enregistres[2]).toEqual({ est_exemple: false, numero_facture: 'FAC-11', nom_client: 'Client C', date_facture: '29/11/2026', montant_total: 0, reste_a_payer: 0 });
    expect(Object.keys(enregistres[0]!)).not.toContain('colonne_inconnue');
  });

  it('garde les dates telles qu’écrites, même invalides', async () => {
    const { enregistres } = await importer(utf8('Date émission;Client / Entreprise\r\n31/02/2026;A\r\ndemain;B'));
    expect(enregistres.map((e) => e['date_facture'])).toEqual(['31/02/2026', 'demain']);
  });

  it.each([
    ['en-tête seul et lignes blanches', '\uFEFFN° devis / facture;Client / Entreprise\r\n\r\n   \r\n\t\n', MESSAGE_CSV_SANS_DONNEES],
    ['fichier vide', '', MESSAGE_CSV_SANS_DONNEES],
    ['aucune colonne du module (tabulations)', 'N° devis / facture\tClient / Entreprise\nFAC-1\tA', MESSAGE_CSV_ILLISIBLE],
  ])('%s : message, rien d’enregistré', async (_cas, fichier, message) => {
    const { resultat, enregistres } = await importer(utf8(fichier));
    expect(resultat).toEqual({ ok: false, importes: 0, message });
    expect(enregistres).toEqual([]);
  });

  it('une erreur pendant la lecture donne le message de fichier illisible', async () => {
    const casse = { champs: [{ cle: 'b', libelle: 'B', type: 'texte' as const }, { cle: 'c', libelle: 'C', type: 'calcule' as const, calcule: () => { throw new Error('x'); } }] };
    const r = await importerCsv({ module: casse, octets: utf8('B\n1'), peutEcrire: true, sauver: async () => true, maintenant: le29Novembre });
    expect(r).toEqual({ ok: false, importes: 0, message: MESSAGE_CSV_ILLISIBLE });
  });

  it('un guillemet laissé ouvert ne touche que sa ligne', async () => {
    const { enregistres } = await importer(utf8('Client / Entreprise;Détails accord client\nÉcran 32" plat;ok\nB;rien'));
    expect(enregistres.map((e) => [e['nom_client'], e['observations']])).toEqual([
      ['Écran 32 plat;ok', undefined],
      ['B', 'rien'],
    ]);
  });

  it('ignore les lignes faites de séparateurs seuls', async () => {
    const { resultat } = await importer(utf8('Client / Entreprise;Téléphone\nA;1\n;;\n ; \nB;2'));
    expect(resultat.importes).toBe(2);
  });

  it.each([
    ['Windows-1252', Uint8Array.from([...utf8('Client / Entreprise;Paiement\r\nSoci'), 0xe9, 0x74, 0xe9, ...utf8(';Esp'), 0xe8, 0x63, 0x65, 0x73])],
    ['UTF-16 avec BOM', Uint8Array.from([0xff, 0xfe, ...[...'Client;A'].flatMap((c) => [c.charCodeAt(0), 0])])],
  ])('fichier %s : message clair, aucun enregistrement', async (_cas, octets) => {
    const { resultat, enregistres } = await importer(octets);
    expect(resultat).toEqual({ ok: false, importes: 0, message: MESSAGE_CSV_PAS_UTF8 });
    expect(enregistres).toEqual([]);
  });

  it('rôle sans écriture refusé ; une ligne refusée n’est pas comptée et les suivantes passent', async () => {
    const octets = utf8('Client / Entreprise\nA\nB\nC\nD');
    const sauver = vi.fn(async (e: Enregistrement) => {
      if (e['nom_client'] === 'B') return false;
      if (e['nom_client'] === 'C') throw new Error('transaction interrompue');
      return true;
    });
    const lecteur = await importerCsv({ module: module3, octets, peutEcrire: false, sauver, maintenant: le29Novembre });
    expect(lecteur).toEqual({ ok: false, importes: 0, message: MESSAGE_IMPORT_REFUSE });
    expect(sauver).not.toHaveBeenCalled();
    const r = await importerCsv({ module: module3, octets, peutEcrire: true, sauver, maintenant: le29Novembre });
    expect(r).toEqual({ ok: true, importes: 2, message: '2 ligne(s) importée(s) depuis le fichier CSV.' });
    expect(sauver).toHaveBeenCalledTimes(4);
  });
});

describe('lecture des cellules', () => {
  it.each([
    ['a;b;', ';', ['a', 'b', '']],
    ['  a  ; "b ; c" ;d', ';', ['a', 'b ; c', 'd']],
    ['x"y;z"w;v', ';', ['xy;zw', 'v']],
    ['"il dit ""oui""";2', ';', ['il dit "oui"', '2']],
    ['"ouvert;sans fin', ';', ['ouvert;sans fin']],
    ['a;b,c', ',', ['a;b', 'c']],
  ])('%s', (ligne, separateur, cellules) => {
    expect(decouperLigneCsv(ligne, separateur)).toEqual(cellules);
  });

  it.each([
    ['95 000', 95000],
    ['1\u00A0250\u202F000', 1250000],
    ['12,5', 12.5],
    ['-3', -3],
    ['beaucoup', 0],
    ['', 0],
    ['0x10', 0],
    ['Infinity', 0],
    ['1e400', 0],
    ['1,2,3', 0],
  ])('nombre « %s » → %d', (cellule, n) => {
    expect(lireNombreCsv(cellule)).toBe(n);
  });
});
