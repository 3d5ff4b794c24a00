/** What crosses a boundary where the system reports success and a French message. */
export type Resultat<T> = { ok: true; valeur: T } | { ok: false; message: string };

export const succes = <T>(valeur: T): Resultat<T> => ({ ok: true, valeur });
export const echec = <T = never>(message: string): Resultat<T> => ({ ok: false, message });
