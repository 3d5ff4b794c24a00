// Vite hands a file's text to `?raw` imports (the build and vitest alike).
declare module '*.svg?raw' {
  const texte: string;
  export default texte;
}
