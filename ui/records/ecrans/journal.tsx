// The journal screen's content: the 80 newest entries and the chain check.

import { useEffect, useState } from 'preact/hooks';

import type { DepotEnregistrements } from '../depot';

export const NOMBRE_ENTREES_ECRAN = 80;

/** What a stored member shows as text: a tampered row may hold anything, or nothing. */
function texteStocke(v: unknown): string {
  if (typeof v === 'string') return v;
  if (v === undefined || v === null) return '';
  if (typeof v === 'object') {
    try {
      return JSON.stringify(v) ?? '';
    } catch {
      return String(v);
    }
  }
  return String(v);
}

/** One row of the table, drawn from whatever is stored ("2026-03-10T08:00:00.000Z" → "2026-03-10 08:00:00"). */
export function ligneJournal(entree: unknown): { horodatage: string; utilisateur: string; action: string; cible: string; empreinte: string } {
  const e = typeof entree === 'object' && entree !== null ? (entree as Record<string, unknown>) : {};
  return {
    horodatage: texteStocke(e['horodatage']).replace('T', ' ').slice(0, 19),
    utilisateur: texteStocke(e['utilisateur']),
    action: texteStocke(e['action']),
    cible: texteStocke(e['cible']),
    empreinte: texteStocke(e['hash_courant']).slice(0, 12),
  };
}

function messageErreur(e: unknown): string {
  return e instanceof Error && e.message ? e.message : `Impossible de lire le journal : ${String(e)}`;
}

export function EcranJournal({ depot }: { depot: DepotEnregistrements }) {
  const [entrees, setEntrees] = useState<readonly unknown[] | null>(null);
  const [resultat, setResultat] = useState<{ texte: string; intact: boolean } | null>(null);
  const [erreur, setErreur] = useState<string | null>(null);
  const [verification, setVerification] = useState(false);

  useEffect(() => {
    let actif = true;
    depot.dernieresEntreesJournal(NOMBRE_ENTREES_ECRAN).then(
      (e) => actif && setEntrees(e),
      (e: unknown) => actif && setErreur(messageErreur(e)),
    );
    return () => {
      actif = false;
    };
  }, [depot]);

  async function verifier() {
    setVerification(true);
    setErreur(null);
    try {
      const v = await depot.verifierJournal();
      setResultat(
        v.intact
          ? { intact: true, texte: `Chaîne SHA-256 intacte (${v.total} entrées).` }
          : { intact: false, texte: `Anomalie détectée à l'index ${v.anomalieIndex}.` },
      );
    } catch (e) {
      setResultat(null);
      setErreur(messageErreur(e));
    } finally {
      setVerification(false);
    }
  }

  return (
    <section class="tavrin-ecran-journal" data-testid="ecran-journal">
      <div class="tavrin-journal-entete">
        <h1>Journal d'audit chaîné (SHA-256)</h1>
        <button type="button" class="tavrin-bouton" data-testid="journal-verifier" disabled={verification} onClick={verifier}>
          Vérifier l'intégrité SHA-256
        </button>
      </div>
      {erreur && (
        <div class="tavrin-journal-info tavrin-erreur" role="alert" data-testid="journal-erreur">
          {erreur}
        </div>
      )}
      {resultat && (
        <div class={`tavrin-journal-info ${resultat.intact ? 'tavrin-succes' : 'tavrin-erreur'}`} role="status" data-testid="journal-resultat">
          {resultat.texte}
        </div>
      )}
      <div class="tavrin-journal-defilement">
        <table class="tavrin-journal-table" data-testid="journal-table">
          <thead>
            <tr>
              <th>Horodatage UTC</th>
              <th>Utilisateur</th>
              <th>Action</th>
              <th>Cible</th>
              <th>Empreinte</th>
            </tr>
          </thead>
          <tbody>
            {(entrees ?? []).map((e, i) => {
              const l = ligneJournal(e);
              return (
                <tr key={i}>
                  <td class="tavrin-nowrap">{l.horodatage}</td>
                  <td>{l.utilisateur}</td>
                  <td>{l.action}</td>
                  <td class="tavrin-journal-cible">{l.cible}</td>
                  <td class="tavrin-empreinte">{l.empreinte}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </section>
  );
}
