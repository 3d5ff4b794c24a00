import { render } from 'preact';

import { commandesNatives } from './platform/commandes-natives';
import { creerPontNatif } from './platform/pont-natif';
import { ouvrirDepotIdb } from './records/depot-idb';
import { Racine, TITRE_PAGE } from './workspace/racine';

const racine = document.getElementById('app');
if (racine) {
  document.title = TITRE_PAGE;
  const pont = creerPontNatif();
  document.documentElement.dataset.tavrinNoyau = pont.present ? 'present' : 'absent';
  racine.textContent = '';
  render(<Racine ouvrirDepot={() => ouvrirDepotIdb()} commandes={commandesNatives(pont)} noyauPresent={pont.present} />, racine);
}
