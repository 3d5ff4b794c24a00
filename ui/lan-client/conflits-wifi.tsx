// The conflict dialog on a secondary device: a choice is sent to the main device, not written here.

import { DialogueConflit } from '../partage/dialogue-conflit';
import type { ControleDonnees } from '../backup/use-donnees-sauvegarde';
import { messageResolution } from '../partage/fusion';
import type { ClientLan } from '../partage/use-client-lan';

export function ConflitsWifi(props: { controle: ControleDonnees; client: Pick<ClientLan, 'resoudre'> }) {
  const { controle, client } = props;
  if (controle.conflits.length === 0) return null;
  return (
    <DialogueConflit
      conflits={controle.conflits}
      onReporter={controle.reporterConflits}
      resoudre={async (conflit, choix) => {
        const erreur = await client.resoudre(conflit, choix);
        if (erreur !== null) return erreur;
        controle.retirerConflit(conflit);
        controle.annoncer(messageResolution(conflit, choix));
        return null;
      }}
    />
  );
}
