import { describe, expect, it } from 'vitest';

import { stockageDeLaFenetre } from './stockage';

describe('window storages', () => {
  it('stands in a storage in memory when the browser throws on the read of the storage itself', () => {
    const fenetre = {
      get localStorage(): Storage {
        throw new DOMException("Failed to read the 'localStorage' property from 'Window': Access is denied for this document.", 'SecurityError');
      },
    };
    const stockage = stockageDeLaFenetre(fenetre, 'localStorage');
    expect(stockage.getItem('tavrin-theme')).toBeNull();
    stockage.setItem('tavrin-theme', 'sombre');
    expect(stockage.getItem('tavrin-theme')).toBe('sombre');
    stockage.removeItem('tavrin-theme');
    expect(stockage.getItem('tavrin-theme')).toBeNull();
    expect(stockageDeLaFenetre({}, 'sessionStorage').getItem('x')).toBeNull();
  });

});
