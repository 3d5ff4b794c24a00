import { readFileSync } from 'node:fs';

import { describe, expect, it } from 'vitest';

import { IDENTITE, typeMedia } from './identite';

describe('identity of the program', () => {
  it('package.json carries the version of identite.json', () => {
    const paquet = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string };
    expect(paquet.version).toBe(IDENTITE.version);
  });

  it.each([
    ['app/index-D5p78HQ5.js', 'text/javascript; charset=utf-8'],
    ['APP/X.JS', 'text/javascript; charset=utf-8'],
    ['app/moteur.wasm', 'application/wasm'],
    ['index.html', 'text/html; charset=utf-8'],
    ['icones/.js', 'application/octet-stream'],
    ['js', 'application/octet-stream'],
    ['medias/logo.inconnu', 'application/octet-stream'],
  ])('%s is served as %s', (chemin, type) => expect(typeMedia(chemin)).toBe(type));
});
