// Labels, hints and placeholders of a field as the module screen shows them.

import type { DefinitionChamp } from '../../records/catalogue';

export interface Etiquettes {
  court: string;
  indication: string;
  exemple: string;
}

export function etiquettesChamp(champ: DefinitionChamp, _devise: string): Etiquettes {
  return { court: champ.libelle, indication: '', exemple: '' };
}
