import { libelleRole } from '../../access/droits';
import type { Compte } from '../../access/comptes';
import { CATALOGUE } from '../../records/catalogue';
import { Icone } from '../cadre/icone';
import { nomCourtModule } from '../cadre/entrees';
import { formaterMonnaie } from '../../records/formats';
import { totalEnregistrements, type AEncaisser, type Compteurs } from '../demarrage';

export interface PropsAccueil {
  nomOrganisme: string;
  nomPays: string;
  devise: string;
  compte: Compte;
  etroit: boolean;
  /** Null while the tables are being read. */
  compteurs: Compteurs | null;
  /** Invoices with something left to pay; null while the tables are being read. */
  aEncaisser?: AEncaisser | null;
  /** The examples button: main device, nothing counted, and the account may write. */
  proposerExemples: boolean;
  chargementExemples: boolean;
  /** Why the last load of the examples failed, shown under the buttons. */
  erreurExemples?: string;
  /** Secondary device: "Wi-Fi synchronisé" or "Hors ligne"; absent on the main device. */
  modeCollaborateur?: string;
  onChargerExemples(): void;
  onGuide(): void;
  onModule(id: string): void;
}

/** "3 factures à encaisser · 50 000 FCFA", "Aucune facture à encaisser". */
export function texteAEncaisser(a: AEncaisser, devise: string): string {
  if (a.nombre === 0) return 'Aucune facture à encaisser';
  return `${a.nombre} facture${a.nombre > 1 ? 's' : ''} à encaisser · ${formaterMonnaie(a.reste, devise)}`;
}

const nomComplet = (compte: Compte): string => (compte.nom_complet ?? '').trim() || compte.identifiant;

/** Home dashboard. */
export function Accueil(p: PropsAccueil) {
  const role = libelleRole(p.compte.role);
  const total = p.compteurs ? String(totalEnregistrements(p.compteurs)) : '…';
  return (
    <section class="tavrin-accueil" data-testid="accueil">
      <div class="tavrin-accueil-tete">
        <h1>Tableau de bord — {p.nomOrganisme}</h1>
        {p.etroit ? (
          <div class="tavrin-puces">
            <span class="tavrin-puce" data-testid="accueil-pays">{`${p.nomPays} · ${p.devise}`}</span>
            <span class="tavrin-puce" data-testid="accueil-session">{`${nomComplet(p.compte)} (${role})`}</span>
          </div>
        ) : (
          <p class="tavrin-accueil-session" data-testid="accueil-session">
            {p.nomPays} · {p.devise} · Session : <strong>{nomComplet(p.compte)}</strong> ({role})
          </p>
        )}
      </div>

      <div class="tavrin-actions">
        {p.proposerExemples && (
          <button type="button" class="tavrin-bouton tavrin-principal" data-testid="charger-exemples-accueil" disabled={p.chargementExemples} onClick={p.onChargerExemples}>
            Charger des exemples (5 modules)
          </button>
        )}
        <button type="button" class="tavrin-bouton" data-testid="guide-interactif" onClick={p.onGuide}>
          Guide interactif
        </button>
      </div>

      {p.erreurExemples && (
        <p class="tavrin-acces-erreur" role="alert" data-testid="erreur-exemples">
          {p.erreurExemples}
        </p>
      )}

      <div class="tavrin-kpis">
        <div class="tavrin-kpi">
          <span class="tavrin-kpi-libelle">Total enregistrements</span>
          <strong class="tavrin-kpi-valeur" data-testid="kpi-total-fiches" aria-busy={p.compteurs === null}>{total}</strong>
        </div>
        <div class="tavrin-kpi">
          <span class="tavrin-kpi-libelle">Modules intégrés</span>
          <strong class="tavrin-kpi-valeur">{CATALOGUE.length}</strong>
        </div>
        {p.aEncaisser !== undefined && (
          <div class="tavrin-kpi">
            <span class="tavrin-kpi-libelle">Factures à encaisser</span>
            <strong class="tavrin-kpi-valeur tavrin-kpi-texte" data-testid="kpi-a-encaisser" aria-busy={p.aEncaisser === null}>
              {p.aEncaisser ? texteAEncaisser(p.aEncaisser, p.devise) : '…'}
            </strong>
          </div>
        )}
        {p.modeCollaborateur !== undefined && (
          <div class="tavrin-kpi">
            <span class="tavrin-kpi-libelle">Mode collaborateur</span>
            <strong class="tavrin-kpi-valeur tavrin-kpi-texte">{p.modeCollaborateur}</strong>
          </div>
        )}
      </div>

      <h2>Accès rapide aux cinq modules</h2>
      <div class="tavrin-acces-modules">
        {CATALOGUE.map((m) => (
          <button key={m.id} type="button" class="tavrin-acces-module" data-testid={`acces-${m.id}`} onClick={() => p.onModule(m.id)}>
            <Icone nom={m.icone} taille={26} />
            <span class="tavrin-acces-nom">{p.etroit ? nomCourtModule(m) : m.nom}</span>
            <span class="tavrin-badge" data-testid={`compteur-${m.id}`}>{p.compteurs ? (p.compteurs[m.id] ?? 0) : '…'}</span>
          </button>
        ))}
      </div>
    </section>
  );
}
