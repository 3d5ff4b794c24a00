// The two files of the PDF writer the interface loads: its browser build and its Roboto fonts.

declare module 'pdfmake/build/pdfmake' {
  interface DocumentPdfMake {
    getBase64(): Promise<string>;
  }
  interface PdfMake {
    addVirtualFileSystem(vfs: Record<string, string>): void;
    setFonts(polices: Record<string, { normal: string; bold: string; italics: string; bolditalics: string }>): void;
    setProgressCallback(rappel: ((progression: number) => void) | undefined): void;
    setUrlAccessPolicy(politique: (url: string) => boolean): void;
    createPdf(definition: object): DocumentPdfMake;
  }
  const pdfMake: PdfMake;
  export default pdfMake;
}

declare module 'pdfmake/build/vfs_fonts' {
  const vfs: Record<string, string>;
  export default vfs;
}
