// Test bench page: two date inputs and a press target outside them.

import { render } from 'preact';
import { useState } from 'preact/hooks';

import { SaisieDate, envoyerRetourCalendrier } from '../../../ui/records/ecrans/saisie-date';

const maintenant = () => new Date(2026, 2, 10, 9, 30);

function Banc() {
  const [mission, setMission] = useState('');
  const [facture, setFacture] = useState('29/11/2026');
  return (
    <div style="padding:16px;display:grid;gap:18px;max-width:360px">
      <SaisieDate cle="date_mission" libelle="Date de la mission" valeur={mission} obligatoire onChange={setMission} maintenant={maintenant} />
      <output data-testid="valeur-date_mission">{mission}</output>
      <SaisieDate
        cle="date_facture"
        libelle="Date de facture"
        valeur={facture}
        onChange={setFacture}
        erreurExterne="Enregistrement refusé : vérifiez la date."
        maintenant={maintenant}
      />
      <output data-testid="valeur-date_facture">{facture}</output>
      <button type="button" data-testid="dehors" style="height:40px">Ailleurs</button>
    </div>
  );
}

export function monter(): void {
  document.body.innerHTML = '<div id="banc"></div>';
  render(<Banc />, document.getElementById('banc')!);
  (window as unknown as { retourCalendrier: () => boolean }).retourCalendrier = () => envoyerRetourCalendrier();
}
