// The PDF writer's browser build, as the interface uses it.

declare module 'pdfmake/build/pdfmake' {
  interface DocumentPdfMake {
    getBase64(): Promise<string>;
    getBuffer(): Promise<Uint8Array>;
  }
  interface PdfMake {
    addVirtualFileSystem(vfs: Record<string, string | { data: Uint8Array }>): void;
    addTableLayouts(dispositions: Record<string, object>): void;
    setFonts(polices: Record<string, { normal: string; bold: string; italics: string; bolditalics: string }>): void;
    setProgressCallback(rappel: ((progression: number) => void) | undefined): void;
    setUrlAccessPolicy(politique: (url: string) => boolean): void;
    createPdf(definition: object): DocumentPdfMake;
  }
  const pdfMake: PdfMake;
  export default pdfMake;
}
