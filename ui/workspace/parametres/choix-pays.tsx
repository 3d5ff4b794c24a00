import { libellePays, PAYS, paysParCode } from '../../records/formats';

/** The country-and-currency list of the assistant and of the settings screen. */
export function ChoixPays({ testId, code, onChange }: { testId: string; code: string; onChange: (code: string) => void }) {
  return (
    <select
      data-testid={testId}
      value={paysParCode(code).code}
      onChange={(e) => onChange((e.currentTarget as HTMLSelectElement).value)}
    >
      {PAYS.map((p) => (
        <option key={p.code} value={p.code}>
          {libellePays(p)}
        </option>
      ))}
    </select>
  );
}
