// Input and display formats of values. Pure: the current time is always passed in.

function deuxChiffres(n: number): string {
  return String(n).padStart(2, '0');
}

/** Today's local calendar date as "JJ/MM/AAAA". */
export function dateDuJour(maintenant: Date): string {
  const annee = String(maintenant.getFullYear()).padStart(4, '0');
  return `${deuxChiffres(maintenant.getDate())}/${deuxChiffres(maintenant.getMonth() + 1)}/${annee}`;
}
