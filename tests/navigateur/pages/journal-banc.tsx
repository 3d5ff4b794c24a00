// Test bench page: the journal screen over the real IndexedDB store.

import { render } from 'preact';

import { ouvrirDepotIdb } from '../../../ui/records/depot-idb';
import { EcranJournal } from '../../../ui/records/ecrans/journal';

export async function monter(): Promise<void> {
  const depot = await ouvrirDepotIdb();
  document.body.innerHTML = '<div id="banc"></div>';
  render(<EcranJournal depot={depot} />, document.getElementById('banc')!);
}
