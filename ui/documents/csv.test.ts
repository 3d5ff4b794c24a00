import { describe, expect, it, vi } from 'vitest';
import { calculerChamps, CATALOGUE, type Enregistrement } from '../records/catalogue';
import { base64EnOctets, type DemandeEnregistrement } from '../platform/enregistrer-fichier';
import {
  decouperLigneCsv,
  exporterCsv,
  importerCsv,
  type IssueLigne,
  lireNombreCsv,
  MESSAGE_CSV_ILLISIBLE,
  MESSAGE_CSV_SANS_DONNEES,
  MESSAGE_IMPORT_REFUSE,
  MESSAGE_LU_WINDOWS_1252,
  texteCsv,
  TYPE_MIME_CSV,
} from './csv';

const [module1, module2, module3] = CATALOGUE as [(typeof CATALOGUE)[number], (typeof CATALOGUE)[number], (typeof CATALOGUE)[number]];
const le29Novembre = new Date(2026, 10, 29, 10, 30, 0, 4821);
const utf8 = (texte: string) => new TextEncoder().encode(texte);

/** Runs an import whose saves all succeed, and returns what was saved with the outcome. */
async function importer(octets: Uint8Array, module = module3, existants: Enregistrement[] = []) {
  const enregistres: Enregistrement[] = [];
  const resultat = await importerCsv({
    module,
    octets,
    peutEcrire: true,
    sauver: async (e) => {
      enregistres.push(e);
      return { ok: true };
    },
    maintenant: le29Novembre,
    existants,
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
    expect(resultat).toEqual({ ok: true, importes: 3, refusees: 0, illisibles: 0, aVerifier: false, message: '3 ligne(s) importée(s) depuis le fichier CSV.' });
    enregistres.forEach((e, i) => {
      expect(e).toEqual({ est_exemple: false, ...originaux[i] });
      expect(e['id']).toBeUndefined();
    });
  });
});

describe('import CSV', () => {
  it('en-tête de clés séparées par des virgules ; nombres lus ; cellules illisibles nommées ; valeurs automatiques', async () => {
    const fichier = [
      'numero_facture,NOM_CLIENT,quantite,prix_unitaire,montant_verse,colonne_inconnue',
      'FAC-9,Client A,2,"95 000",12500,x',
      ',Client B,"12,5",beaucoup,,y',
      'FAC-11,Client C', // short line: the missing cells set nothing
    ].join('\n');
    const { resultat, enregistres } = await importer(utf8(fichier));
    expect(resultat).toMatchObject({ ok: true, importes: 3, illisibles: 1, aVerifier: true });
    expect(resultat.message).toBe(
      '3 ligne(s) importée(s) depuis le fichier CSV. 1 cellule numérique illisible laissée vide (ligne 3 « Tarif / voyage » : « beaucoup »).',
    );
    expect(enregistres[0]).toMatchObject({ numero_facture: 'FAC-9', nom_client: 'Client A', quantite: 2, prix_unitaire: 95000, montant_total: 190000, montant_verse: 12500, reste_a_payer: 177500, date_facture: '29/11/2026' });
    // An invoice number left empty takes the provisional marker: the store gives the number.
    expect(enregistres[1]).toMatchObject({ numero_facture: 'FAC-2026-provisoire-4821', quantite: 12.5, prix_unitaire: '', montant_verse: 0, montant_total: 0 });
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
    expect(resultat).toMatchObject({ ok: false, importes: 0, message });
    expect(enregistres).toEqual([]);
  });

  it('une erreur pendant la lecture donne le message de fichier illisible', async () => {
    const casse = { champs: [{ cle: 'b', libelle: 'B', type: 'texte' as const }, { cle: 'c', libelle: 'C', type: 'calcule' as const, calcule: () => { throw new Error('x'); } }] };
    const r = await importerCsv({ module: casse, octets: utf8('B\n1'), peutEcrire: true, sauver: async () => ({ ok: true }), maintenant: le29Novembre });
    expect(r).toMatchObject({ ok: false, importes: 0, message: MESSAGE_CSV_ILLISIBLE });
  });

  it('un guillemet au milieu d’une cellule est un caractère : deux écrans « 32" » et « 40" » restent deux fiches', async () => {
    const fichier = 'Client / Entreprise;Détails accord client\nA;TV 32" et frigo\nB;TV 40"\nC;"Étage 2\nsans ascenseur"\nD;"fin';
    const { enregistres } = await importer(utf8(fichier));
    expect(enregistres.map((e) => [e['nom_client'], e['observations']])).toEqual([
      ['A', 'TV 32" et frigo'],
      ['B', 'TV 40"'],
      ['C', 'Étage 2\nsans ascenseur'], // a quoted value opened at the start of a cell keeps its line end
      ['D', 'fin'], // a quoted value left open stays on its line
    ]);
  });

  it('ignore les lignes faites de séparateurs seuls', async () => {
    const { resultat } = await importer(utf8('Client / Entreprise;Téléphone\nA;1\n;;\n ; \nB;2'));
    expect(resultat.importes).toBe(2);
  });

  it('un fichier Windows-1252 (tableur français) est lu comme tel et le message le dit', async () => {
    const octets = Uint8Array.from([...utf8('Client / Entreprise;Paiement;Tarif / voyage\r\nSoci'), 0xe9, 0x74, 0xe9, ...utf8(';Esp'), 0xe8, 0x63, 0x65, 0x73, ...utf8(';95'), 0xa0, ...utf8('000 FCFA')]);
    const { resultat, enregistres } = await importer(octets);
    expect(enregistres).toMatchObject([{ nom_client: 'Société', mode_paiement: 'Espèces', prix_unitaire: 95000 }]);
    expect(resultat).toMatchObject({ ok: true, importes: 1, aVerifier: true, message: `1 ligne(s) importée(s) depuis le fichier CSV. ${MESSAGE_LU_WINDOWS_1252}` });
  });

  it('un fichier UTF-16 avec marque d’ordre est lu', async () => {
    const texte = 'Client / Entreprise;Paiement\r\nÉts Kiminou;Wave';
    const octets = Uint8Array.from([0xff, 0xfe, ...[...texte].flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8])]);
    const { resultat, enregistres } = await importer(octets);
    expect(resultat.message).toBe('1 ligne(s) importée(s) depuis le fichier CSV.');
    expect(enregistres).toMatchObject([{ nom_client: 'Éts Kiminou', mode_paiement: 'Wave' }]);
  });

  it('chaque ligne sans numéro reçoit son propre code, distinct de ceux du fichier et de la table', async () => {
    const lignes = Array.from({ length: 50 }, (_, i) => `;Client ${i}`);
    // The file and the table already hold the first two codes the clock would give.
    const fichier = ['N° feuille route;Client / Commerçant', 'MIS-2026-4821;Déjà numéroté', ...lignes].join('\n');
    const { enregistres } = await importer(utf8(fichier), module2, [{ id: 'x', numero_mission: 'MIS-2026-4822' }]);
    const codes = enregistres.map((e) => e['numero_mission']);
    expect(new Set(codes).size).toBe(51);
    expect(codes.slice(0, 3)).toEqual(['MIS-2026-4821', 'MIS-2026-4823', 'MIS-2026-4824']);
    expect(codes.every((c) => typeof c === 'string' && /^MIS-2026-\d{4}$/.test(c))).toBe(true);
  });

  it('lignes refusées : nommées avec leur raison ; aucune ligne enregistrée : échec avec les raisons', async () => {
    const octets = utf8('Client / Entreprise\nA\nB\nC\nD');
    const sauver = vi.fn(async (e: Enregistrement): Promise<IssueLigne> => {
      if (e['nom_client'] === 'B') return { ok: false, message: "Enregistrement refusé par l'appareil maître." };
      if (e['nom_client'] === 'C') throw new Error('transaction interrompue');
      return { ok: true };
    });
    const lecteur = await importerCsv({ module: module3, octets, peutEcrire: false, sauver, maintenant: le29Novembre });
    expect(lecteur).toMatchObject({ ok: false, importes: 0, message: MESSAGE_IMPORT_REFUSE });
    expect(sauver).not.toHaveBeenCalled();
    const r = await importerCsv({ module: module3, octets, peutEcrire: true, sauver, maintenant: le29Novembre });
    expect(r).toMatchObject({ ok: true, importes: 2, refusees: 2, aVerifier: true });
    expect(r.message).toBe(
      "2 ligne(s) importée(s) depuis le fichier CSV. 2 ligne(s) refusée(s) : ligne 3 : Enregistrement refusé par l'appareil maître ; ligne 4 : transaction interrompue.",
    );
    expect(sauver).toHaveBeenCalledTimes(4);

    const tout = await importerCsv({
      module: module3,
      octets,
      peutEcrire: true,
      sauver: async (e) => (e['nom_client'] === 'D' ? { ok: false, message: 'Quota dépassé.' } : { ok: false, message: 'Rôle Lecteur : création refusée.' }),
      maintenant: le29Novembre,
    });
    expect(tout).toMatchObject({ ok: false, importes: 0, refusees: 4 });
    expect(tout.message).toBe(
      "Import CSV échoué : aucune des 4 ligne(s) du fichier n'a été enregistrée (lignes 2, 3, 4 : Rôle Lecteur : création refusée ; ligne 5 : Quota dépassé).",
    );
  });
});

describe('lecture des cellules', () => {
  it.each([
    ['a;b;', ';', ['a', 'b', '']],
    ['  a  ; "b ; c" ;d', ';', ['a', 'b ; c', 'd']],
    ['x"y;z"w;v', ';', ['x"y', 'z"w', 'v']],
    ['TV 32";"écran ""plat""" neuf;3', ';', ['TV 32"', 'écran "plat" neuf', '3']],
    ['"il dit ""oui""";2', ';', ['il dit "oui"', '2']],
    ['"ouvert;sans fin', ';', ['ouvert;sans fin']],
    ['a;b,c', ',', ['a;b', 'c']],
  ])('%s', (ligne, separateur, cellules) => {
    expect(decouperLigneCsv(ligne, separateur)).toEqual(cellules);
  });

  it.each([
    ['95 000', 95000],
    ['95 000 FCFA', 95000],
    ['95\u202F000\u00A0FCFA', 95000],
    ['-1\u00A0234 FCFA', -1234],
    ['1 250 000 CDF', 1250000],
    ['1\u00A0250\u202F000', 1250000],
    ['12,5', 12.5],
    ['-3', -3],
    ['', 0],
    ['beaucoup', undefined],
    ['FCFA', undefined],
    ['12 cartons', undefined],
    ['0x10', undefined],
    ['Infinity', undefined],
    ['1e400', undefined],
    ['1,2,3', undefined],
  ])('nombre « %s » → %s', (cellule, n) => {
    expect(lireNombreCsv(cellule)).toBe(n);
  });
});
