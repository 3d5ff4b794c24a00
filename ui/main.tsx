import { render } from 'preact';

import { creerPontNatif } from './platform/pont-natif';
import { ApercuCatalogue } from './workspace/apercu-catalogue';

const racine = document.getElementById('app');
if (racine) {
  const pont = creerPontNatif();
  document.documentElement.dataset.tavrinNoyau = pont.present ? 'present' : 'absent';
  racine.textContent = '';
  render(<ApercuCatalogue noyauPresent={pont.present} />, racine);
}
