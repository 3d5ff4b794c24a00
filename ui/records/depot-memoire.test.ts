import { suiteContratNumerotation } from './contrat-numerotation';
import { suiteContratDepot } from './contrat-depot';
import { creerDepotMemoire } from './depot-memoire';

suiteContratDepot('mémoire', async (options) => creerDepotMemoire(options));
suiteContratNumerotation('mémoire', async (options) => creerDepotMemoire(options));
