export const moduleWasm: string;
export function construireWasm(): string;
