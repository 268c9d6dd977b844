; Host-port firmware for the tests: echoes each word from the host plus one, counts host
; commands, shows it is running in HF2 and toggles HF3 from a fast interrupt.
HCR	equ	$ffe8
HSR	equ	$ffe9
HRX	equ	$ffeb
BCR	equ	$fffe
IPR	equ	$ffff
COUNT	equ	$10

	org	p:$0000
	jmp	<start
	nop
	org	p:$0026			; HV = $13: long interrupt
	jsr	<hcmd
	nop
	org	p:$0028			; HV = $14: fast interrupt
	bchg	#4,x:<<HCR
	nop

	org	p:$0040
start	movep	#0,x:BCR
	movep	#$0c00,x:IPR		; host interface at IPL 2
	clr	b
	move	b,x:<COUNT
	bset	#2,x:<<HCR		; host command interrupts on
	bset	#3,x:<<HCR		; HF2: running
	andi	#$fc,mr
	move	#>1,x0
loop	jclr	#0,x:HSR,loop
	movep	x:HRX,a
	add	x0,a
wtx	jclr	#1,x:HSR,wtx
	movep	a,x:HRX
	jmp	<loop

hcmd	move	x:<COUNT,b
	move	#>1,y0
	add	y0,b
	move	b,x:<COUNT
	movec	sr,x:<$11		; the mask inside the handler
	rti
