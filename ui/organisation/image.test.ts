import { describe, expect, it } from 'vitest';

import { MESSAGE_IMAGE_ILLISIBLE, signatureImage, verifierImage } from './image';

const PNG_1PX = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const octets = (hex: string) => Uint8Array.from(Buffer.from(hex, 'hex'));
const base64 = (texte: string) => Buffer.from(texte).toString('base64');

describe('image signature', () => {
  it.each([
    ['89504e470d0a1a0a0000', 'png'],
    ['ffd8ffe000104a464946', 'jpeg'],
    ['524946461a00000057454250565038', 'webp'],
    ['52494646000000004156492020', undefined], // RIFF but AVI
    ['89504e470d0a1a', undefined], // PNG signature cut short
    ['255044462d312e37', undefined], // %PDF-1.7
    ['3c21444f43545950452068746d6c3e', undefined], // <!DOCTYPE html>
    ['', undefined],
  ])('%s → %s', (hex, attendu) => expect(signatureImage(octets(hex))).toBe(attendu));
});

describe('image check (Node: no decoder, the signature decides)', () => {
  it('accepts a real PNG as it is', async () => {
    await expect(verifierImage(`data:image/png;base64,${PNG_1PX}`)).resolves.toEqual({ ok: true, valeur: `data:image/png;base64,${PNG_1PX}` });
  });

  it('labels the image by its bytes, not by its declared type', async () => {
    const jpeg = Buffer.from('ffd8ffe000104a464946', 'hex').toString('base64');
    await expect(verifierImage(`data:image/png;base64,${jpeg}`)).resolves.toEqual({ ok: true, valeur: `data:image/jpeg;base64,${jpeg}` });
  });

  it.each([
    ['a PDF labelled image/png', `data:image/png;base64,${base64('%PDF-1.7\n1 0 obj')}`],
    ['an HTML page labelled image/png', `data:image/png;base64,${base64('<!DOCTYPE html><script>alert(1)</script>')}`],
    ['an SVG', `data:image/svg+xml;base64,${base64('<svg xmlns="http://www.w3.org/2000/svg"/>')}`],
    ['a PNG declared as a PDF', `data:application/pdf;base64,${PNG_1PX}`],
    ['broken base64', 'data:image/png;base64,"><script>'],
    ['an empty image', 'data:image/png;base64,'],
    ['not a data URL', `https://exemple.cg/logo.png`],
  ])('refuses %s with the French message', async (_cas, url) => {
    await expect(verifierImage(url)).resolves.toEqual({ ok: false, message: MESSAGE_IMAGE_ILLISIBLE });
  });
});
