// Test bench page: the compact list-orientation selector and the alignment tool over a table of
// module 1's example records, on the window's real key-value storage.

import { render } from 'preact';
import { useState } from 'preact/hooks';

import { SelecteurOrientation } from '../../../ui/documents/ecrans/selecteur-orientation';
import { stockageLocal } from '../../../ui/documents/ecrans/stockage-local';
import { LIGNE_EN_TETE, lireOrientation } from '../../../ui/documents/reglages';
import { BarreAlignement, BoutonAlignement } from '../../../ui/modules/ecrans/barre-alignement';
import { useOutilAlignement } from '../../../ui/modules/ecrans/use-alignement';
import { calculerChamps, trouverModuleParId } from '../../../ui/records/catalogue';

const stockage = stockageLocal();
const module = trouverModuleParId('module1');
// `?vide` lists nothing: the tool then has no target.
const lignes: (Record<string, unknown> & { id: string })[] = new URLSearchParams(location.search).has('vide')
  ? []
  : module.exemples.map((e, i) => ({ ...calculerChamps(module, e), id: `ex-${i + 1}` }));
const colonnes = module.colonnes.slice(0, 6);
const libelle = (cle: string) => module.champs.find((c) => c.cle === cle)?.libelle ?? cle;

function Banc() {
  const [orientation, setOrientation] = useState(() => lireOrientation(stockage, 'liste'));
  const outil = useOutilAlignement({ moduleId: module.id, stockage, champs: module.champs, idsListes: lignes.map((l) => l.id), colonnes });
  const classe = (ligneId: string, cle: string) => (outil.estCible(ligneId, cle) ? 'tavrin-align-cible' : undefined);
  return (
    <div style="padding:16px;display:flex;flex-direction:column;gap:12px">
      <div style="display:flex;flex-wrap:wrap;gap:10px;align-items:center">
        <SelecteurOrientation type="liste" valeur={orientation} stockage={stockage} onChange={setOrientation} />
        <BoutonAlignement actif={outil.etat.actif} nombre={outil.nombre} onBasculer={outil.basculer} />
        <output data-testid="orientation-liste-lue">{orientation}</output>
      </div>
      {outil.etat.actif && <BarreAlignement {...outil.barre} />}
      <table class={outil.etat.actif ? 'tavrin-align-mode' : undefined} style="border-collapse:collapse;background:var(--tavrin-surface)" data-testid="table">
        <thead>
          <tr>
            {colonnes.map((cle) => (
              <th
                key={cle}
                class={classe(LIGNE_EN_TETE, cle)}
                style={{ ...outil.style(LIGNE_EN_TETE, cle), border: '1px solid var(--tavrin-table-grid)' }}
                data-testid={`entete-${cle}`}
                onClick={() => outil.etat.actif && outil.choisirEnTete(cle)}
                onDblClick={() => outil.choisirEtActiver(LIGNE_EN_TETE, cle)}
              >
                {libelle(cle)}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {lignes.map((l) => (
            <tr key={l.id} style="height:54px">
              {colonnes.map((cle) => (
                <td
                  key={cle}
                  class={classe(l.id, cle)}
                  style={{ ...outil.style(l.id, cle), border: '1px solid var(--tavrin-table-grid)' }}
                  data-testid={`cellule-${l.id}-${cle}`}
                  onClick={() => outil.etat.actif && outil.choisirCellule(l.id, cle)}
                  onDblClick={() => outil.choisirEtActiver(l.id, cle)}
                >
                  {String(l[cle] ?? '')}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function monter(): void {
  document.body.innerHTML = '<div id="banc"></div>';
  render(<Banc />, document.getElementById('banc')!);
}
