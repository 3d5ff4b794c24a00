/** An interface icon by name (icones/<nom>.svg); drawn near-white in the dark theme by the style sheet. */
export function Icone({ nom, taille = 22 }: { nom: string; taille?: number }) {
  return <img class="tavrin-icone" src={`icones/${nom}.svg`} alt="" width={taille} height={taille} aria-hidden="true" />;
}
