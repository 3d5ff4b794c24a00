// Vite hands a file's text to `?raw` imports (the build and vitest alike).
declare module '*.svg?raw' {
  const texte: string;
  export default texte;
}

// Style sheets imported by a screen are bundled with it.
declare module '*.css';
