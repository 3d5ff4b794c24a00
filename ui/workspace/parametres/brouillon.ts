// The set-up assistant's draft: kept in the key-value storage between the first edit and the
// owner's creation, so that closing the window loses no typing. The PIN is never part of it.

import { IDENTIFIANT_PROPRIETAIRE_INITIAL } from '../../access/comptes';
import { paysParCode } from '../../records/formats';
import { avecPays, structureParDefaut, type Structure } from '../../organisation/structure';

export const CLE_BROUILLON = 'tavrin-assistant-draft-v1';

export interface BrouillonAssistant {
  etape: 1 | 2;
  identifiant: string;
  nomOrganisme: string;
  paysCode: string;
  villeSignature: string;
  signataireNom: string;
  signataireFonction: string;
}

export function brouillonInitial(): BrouillonAssistant {
  return {
    etape: 1,
    identifiant: IDENTIFIANT_PROPRIETAIRE_INITIAL,
    nomOrganisme: '',
    paysCode: 'CG',
    villeSignature: 'Brazzaville',
    signataireNom: '',
    signataireFonction: 'Le Directeur',
  };
}

const TEXTES = ['identifiant', 'nomOrganisme', 'paysCode', 'villeSignature', 'signataireNom', 'signataireFonction'] as const;

/** A stored draft restores each member of the right type; anything unreadable is ignored. */
export function lireBrouillon(stockage: Pick<Storage, 'getItem'>): BrouillonAssistant {
  const brouillon = brouillonInitial();
  try {
    const brut = stockage.getItem(CLE_BROUILLON);
    if (!brut) return brouillon;
    const v: unknown = JSON.parse(brut);
    if (typeof v !== 'object' || v === null) return brouillon;
    const o = v as Record<string, unknown>;
    if (typeof o['etape'] === 'number') brouillon.etape = o['etape'] === 2 ? 2 : 1;
    for (const cle of TEXTES) if (typeof o[cle] === 'string') brouillon[cle] = o[cle] as string;
  } catch {
    /* read failures are ignored */
  }
  return brouillon;
}

/** Writes exactly the draft's members (so a PIN handed in by mistake never reaches the storage). */
export function ecrireBrouillon(stockage: Pick<Storage, 'setItem'>, brouillon: BrouillonAssistant): void {
  const { etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction } = brouillon;
  try {
    stockage.setItem(
      CLE_BROUILLON,
      JSON.stringify({ etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction }),
    );
  } catch {
    /* write failures are ignored */
  }
}

export function effacerBrouillon(stockage: Pick<Storage, 'removeItem'>): void {
  try {
    stockage.removeItem(CLE_BROUILLON);
  } catch {
    /* ignored */
  }
}

/**
 * The profile built by "Créer le compte et démarrer": trimmed texts or their fallbacks, the chosen
 * country (an unknown code falls back to République du Congo), no image flags, no images, continuous
 * invoice numbering on.
 */
export function structureDuBrouillon(brouillon: BrouillonAssistant): Structure {
  const base: Structure = {
    ...structureParDefaut(),
    nomOrganisme: brouillon.nomOrganisme.trim() || 'Mon Entreprise',
    niveaux: [],
    villeSignature: brouillon.villeSignature.trim() || 'Brazzaville',
    signataireTitre: '',
    signataireNom: brouillon.signataireNom.trim(),
    signataireFonction: brouillon.signataireFonction.trim() || 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
    // A new company starts with invoices that are cancelled, never deleted.
    numerotationContinue: true,
  };
  return avecPays(base, paysParCode(brouillon.paysCode));
}
