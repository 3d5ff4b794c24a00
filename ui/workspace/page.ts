// The page's own facts for the start sequence: address, marker of the LAN server, and the
// request to /api/wifi/info. The only place the start sequence touches `location` and `fetch`.

import { META_HOTE_WIFI, type FaitsPage } from './demarrage';

export function faitsDeLaPage(fenetre: Window, noyauPresent: boolean): FaitsPage {
  return {
    noyauPresent,
    chemin: fenetre.location.pathname,
    recherche: fenetre.location.search,
    metaHoteWifi: fenetre.document.querySelector(`meta[name="${META_HOTE_WIFI}"]`) !== null,
    async demanderInfo() {
      const reponse = await fenetre.fetch('/api/wifi/info', { headers: { Accept: 'application/json' }, cache: 'no-store' });
      return { ok: reponse.ok, typeContenu: reponse.headers.get('content-type') ?? '', json: () => reponse.json() as Promise<unknown> };
    },
  };
}
