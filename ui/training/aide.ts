// Offline help: "Prise en main" and one page per module, generated from the module catalogue.
// Pure: texts are returned as runs, some in bold, for the help screen to draw.

import type { DefinitionModule } from '../records/catalogue';

/** A piece of text, in bold or not. */
export type Fragment = { texte: string; gras?: boolean };
export type Paragraphe = readonly Fragment[];

const gras = (texte: string): Fragment => ({ texte, gras: true });
const simple = (texte: string): Fragment => ({ texte });

export const PAGE_PRISE_EN_MAIN = 'prise-en-main';

export interface BoutonPageAide {
  id: string;
  libelle: string;
  icone?: string;
}

/** The row of page buttons: "Prise en main", then one per module in catalogue order. */
export function boutonsPagesAide(modules: readonly DefinitionModule[]): BoutonPageAide[] {
  return [
    { id: PAGE_PRISE_EN_MAIN, libelle: 'Prise en main' },
    ...modules.map((m) => ({ id: m.id, libelle: m.nomCourt ?? m.nom, icone: m.icone })),
  ];
}

export interface CarteAide {
  titre: string;
  corps: Paragraphe;
}

export const CARTES_PRISE_EN_MAIN: readonly CarteAide[] = [
  {
    titre: '1. Travail 100 % hors ligne et données locales',
    corps: [
      simple(
        "Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n'est requise pour saisir, rechercher, filtrer, imprimer ou exporter vos documents PDF et CSV.",
      ),
    ],
  },
  {
    titre: '2. Sauvegardes chiffrées et sécurité',
    corps: [
      simple('Dans '),
      gras('Paramètres'),
      simple(
        ', exportez régulièrement une sauvegarde chiffrée AES-256-GCM protégée par votre phrase secrète. Verrouillez votre session en un clic avec le bouton cadenas dans la barre supérieure.',
      ),
    ],
  },
];

export interface PageModuleAide {
  titre: string;
  objet: Paragraphe;
  etapes: readonly Paragraphe[];
  boutonOuvrir: string;
}

/** Labels named by step 2: the required fields, or the first four fields when none is required. */
export function champsEtape2(module: DefinitionModule): string[] {
  const obligatoires = module.champs.filter((c) => c.obligatoire);
  return (obligatoires.length > 0 ? obligatoires : module.champs.slice(0, 4)).map((c) => c.libelle);
}

export function pageModuleAide(module: DefinitionModule): PageModuleAide {
  return {
    titre: `Module : ${module.nom}`,
    objet: [
      simple('Objet géré : '),
      gras(module.objetCentral),
      simple(' · Document associé : '),
      gras(module.documents[0]?.nom ?? 'Document A4'),
      simple('.'),
    ],
    etapes: [
      [simple('Touchez le bouton carré '), gras('« + »'), simple(' en haut à droite de la liste pour ouvrir le formulaire de création.')],
      [simple('Renseignez les champs obligatoires : '), gras(champsEtape2(module).join(', ')), simple('.')],
      [
        simple('Cliquez sur '),
        gras('Ouvrir'),
        simple(" sur n'importe quelle ligne pour consulter la fiche complète, modifier, partager sur WhatsApp, afficher l'"),
        gras('Aperçu A4'),
        simple(', '),
        gras('Imprimer'),
        simple(' ou '),
        gras('Exporter en PDF'),
        simple('.'),
      ],
      [
        simple('Utilisez '),
        gras('Fiche vierge'),
        simple(' pour imprimer un relevé papier à remplir sur le terrain puis reporter sans doublon, ou '),
        gras('CSV'),
        simple(' pour exporter / importer vos tableaux.'),
      ],
    ],
    boutonOuvrir: `Ouvrir ${module.nom}`,
  };
}

/** Plain text of a paragraph (for tests and accessible labels). */
export const texteParagraphe = (p: Paragraphe): string => p.map((f) => f.texte).join('');
