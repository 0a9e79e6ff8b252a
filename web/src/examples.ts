// The example programs of examples/, bundled into the page.
import countdown from '../../examples/countdown.s';
import forwarding from '../../examples/forwarding.s';
import loaduse from '../../examples/loaduse.s';
import strcopy from '../../examples/strcopy.s';
import subroutine from '../../examples/subroutine.s';

export const EXAMPLES: Record<string, string> = {
  'forwarding.s': forwarding,
  'loaduse.s': loaduse,
  'strcopy.s': strcopy,
  'countdown.s': countdown,
  'subroutine.s': subroutine,
};
