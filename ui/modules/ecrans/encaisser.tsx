// The "Encaisser — FAC-…" dialog: amount, mode and date of a payment, with the invoice's total,
// what was already paid and what is left before and after it.

import type { DefinitionChamp, DefinitionModule } from '../../records/catalogue';
import { formaterMonnaie } from '../../records/formats';
import { lireMontantPaiement, modesPaiement, montantsDe, type SaisiePaiement } from '../encaissement';
import { texteValeur } from '../liste';
import { ChampFormulaire } from './champs';
import { Modale } from './dialogues';
import type { EtatEncaissement } from './use-encaissement';

const CHAMPS = {
  montant: { cle: 'montant', libelle: 'Montant encaissé', type: 'montant', obligatoire: true },
  date: { cle: 'date', libelle: 'Date du paiement', type: 'date', obligatoire: true },
} as const satisfies Record<string, DefinitionChamp>;

export function DialogueEncaisser(p: {
  module: DefinitionModule;
  etat: EtatEncaissement;
  devise: string;
  maintenant?: () => Date;
  onChange(cle: keyof SaisiePaiement, valeur: string): void;
  onAnnuler(): void;
  onValider(): void;
}) {
  const { etat } = p;
  const numero = texteValeur(etat.facture['numero_facture']);
  const montants = montantsDe(p.module, etat.facture);
  const saisi = lireMontantPaiement(etat.saisie.montant) ?? 0;
  const argent = (n: number) => formaterMonnaie(n, p.devise);
  const mode: DefinitionChamp = { cle: 'mode', libelle: 'Mode de paiement', type: 'select', obligatoire: true, options: modesPaiement(p.module) };
  const erreur = (cle: keyof SaisiePaiement) => (etat.erreur?.champ === cle ? etat.erreur.message : undefined);
  const lignes: [string, string, string][] = [
    ['Total TTC', argent(montants.total), 'total'],
    ['Déjà encaissé', argent(montants.verse), 'verse'],
    ['Reste à payer', argent(montants.reste), 'reste-avant'],
    ['Reste après ce paiement', argent(Math.max(0, montants.reste - saisi)), 'reste-apres'],
  ];
  return (
    <Modale nom={`Encaisser — ${numero}`} testid="dialogue-encaisser" classe="tavrin-dialogue-encaisser" onFermer={p.onAnnuler}>
      <h2>Encaisser — {numero}</h2>
      <p class="tavrin-encaisser-client">{texteValeur(etat.facture['nom_client'])}</p>
      <dl class="tavrin-encaisser-montants">
        {lignes.map(([libelle, valeur, cle]) => (
          <div key={cle}>
            <dt>{libelle}</dt>
            <dd data-testid={`encaisser-${cle}`}>{valeur}</dd>
          </div>
        ))}
      </dl>
      <form
        class="tavrin-encaisser-saisie"
        onSubmit={(e) => {
          e.preventDefault();
          p.onValider();
        }}
      >
        <ChampFormulaire
          champ={CHAMPS.montant}
          valeur={etat.saisie.montant}
          erreur={erreur('montant')}
          devise={p.devise}
          prefixe="encaisser"
          onChange={(v) => p.onChange('montant', v === '' ? '' : String(v))}
        />
        <ChampFormulaire champ={mode} valeur={etat.saisie.mode} erreur={erreur('mode')} devise={p.devise} prefixe="encaisser" sansEntreeVide onChange={(v) => p.onChange('mode', String(v))} />
        <ChampFormulaire
          champ={CHAMPS.date}
          valeur={etat.saisie.date}
          erreur={erreur('date')}
          devise={p.devise}
          prefixe="encaisser"
          onChange={(v) => p.onChange('date', String(v))}
          {...(p.maintenant ? { maintenant: p.maintenant } : {})}
        />
        {etat.confirmation && (
          <p class="tavrin-encaisser-confirmation" role="alert" data-testid="encaisser-confirmation">
            {etat.confirmation}
          </p>
        )}
        {etat.echec && (
          <p class="tavrin-message-erreur" role="alert" data-testid="encaisser-echec">
            {etat.echec}
          </p>
        )}
        <div class="tavrin-dialogue-actions">
          <button type="button" class="tavrin-bouton" data-testid="encaisser-annuler" onClick={p.onAnnuler}>
            Annuler
          </button>
          <button type="submit" class="tavrin-bouton tavrin-principal" disabled={etat.enCours} data-testid="encaisser-valider">
            {etat.confirmation ? `Confirmer l'encaissement de ${argent(saisi)}` : 'Encaisser'}
          </button>
        </div>
      </form>
    </Modale>
  );
}
