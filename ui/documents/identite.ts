// The company's legal identity and payment details as printed under its name on every document
// (PDF, A4 viewer, print template). Pure; only the filled members give a line.

import type { Structure } from '../organisation/structure';

const rempli = (t: string | undefined) => (t ?? '').trim();
/** Numbers (phones, accounts) never break across lines: spaces between digits become no-break spaces. */
const insecable = (t: string) => t.replace(/(?<=[\d+]) (?=\d)/g, '\u00a0');

function ligne(parties: [string, string | undefined][]): string | undefined {
  const faites = parties.filter(([, v]) => rempli(v) !== '').map(([libelle, v]) => `${libelle} : ${insecable(rempli(v))}`);
  return faites.length > 0 ? faites.join(' · ') : undefined;
}

/** "RCCM : … · NIU : …", the postal address, "Tél. : …", Mobile Money numbers, bank and account. */
export function lignesIdentite(s: Structure): string[] {
  const adresse = rempli(s.adressePostale).replace(/\s*\n\s*/g, ', ');
  return [
    ligne([
      ['RCCM', s.rccm],
      ['NIU', s.niu],
    ]),
    adresse !== '' ? adresse : undefined,
    ligne([['Tél.', s.telephones]]),
    ligne([
      ['MTN Mobile Money', s.mobileMoneyMtn],
      ['Airtel Money', s.mobileMoneyAirtel],
    ]),
    ligne([
      ['Banque', s.banque],
      ['Compte', s.compteBancaire],
    ]),
  ].filter((l): l is string => l !== undefined);
}
