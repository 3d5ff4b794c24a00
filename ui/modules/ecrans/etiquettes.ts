// Labels, hints and placeholders of a field as the module screen shows them.

import type { DefinitionChamp } from '../../records/catalogue';
import { exempleSaisie, indicationChamp, libelleCourt } from '../libelles';

export interface Etiquettes {
  court: string;
  indication: string;
  exemple: string;
}

export function etiquettesChamp(champ: DefinitionChamp, devise: string): Etiquettes {
  return { court: libelleCourt(champ, devise), indication: indicationChamp(champ), exemple: exempleSaisie(champ) };
}
