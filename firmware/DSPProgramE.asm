; Controller program for the 500 kHz converter, 12 bits (image DSPProgramE).
ADC_BITS	equ	12	; converter resolution this option runs at
IMAGE_WORDS	equ	500	; length of the loaded image, words
	include	'Controller.asm'
